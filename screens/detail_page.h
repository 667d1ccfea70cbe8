#pragma once

#include "core/controller.h"
#include "page.h"

#include <QString>
#include <functional>
#include <string>
#include <vector>

class QScrollArea;

namespace tallivant::screens {

// Prints a record's document (the print dialog, or a PDF); set by the program, empty in tests.
using PrintHandler = std::function<void(QWidget* parent, const PrintDocument& document)>;

// One child table's records that go with a record when it is deleted.
struct CascadeCount {
    const TableDef* table;
    std::size_t count;
};

// The records of `child` that hang under `parent`, in the order the detail page lists them: store
// order, newest first for a newest-first table (by number, greatest first, then the unnumbered ones
// latest added first).
std::vector<const Record*> childRecords(const AppController& c, const TableDef& child, const Record& parent);
// What deleting the record takes along, per child table in declaration order (tables with none left out).
std::vector<CascadeCount> cascadeCounts(const AppController& c, const Record& record);

// One record with everything the declaration attaches to it: badge, values, figures, actions,
// documents, detail tables and child lists. It reads the store on every rebuild and turns into the
// "Deleted" page once the record is gone.
class DetailPage : public Page {
    Q_OBJECT
public:
    DetailPage(Navigator& navigator, AppController& controller, std::string table, std::string id,
               PrintHandler print = {}, QWidget* parent = nullptr);

    QString title() const override { return m_title; }
    void rebuild() override;
    // "edit" and "delete" icon buttons; none once the record is gone.
    QList<QWidget*> barActions() override;

    // What the bar's buttons do.
    void editRecord();
    void deleteWithQuestion();
    // Runs one of the table's record actions on the record, as its button does.
    void runAction(const std::string& actionId);

private:
    AppController& m_c;
    std::string m_table;
    std::string m_id;
    PrintHandler m_print;
    QString m_title;
    bool m_actionRunning = false;
    QScrollArea* m_scroll;

    QWidget* buildBody(const TableDef& table, const Record& record);
    QWidget* buildDeleted(const TableDef& table);
    void openChildForm(const TableDef& child, const FieldDef& parentField);
    void openRecord(const Record& record);
};

} // namespace tallivant::screens
