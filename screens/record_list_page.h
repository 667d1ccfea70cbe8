#pragma once

#include "core/schema.h"
#include "page.h"
#include "page_factory.h"

class QComboBox;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace tallivant {
class AppController;
}

namespace tallivant::screens {

class EmptyState;
class RecordListModel;

// A table's section: a search box, the filter on the table's first choice field, "New ...", the
// "More" menu, and the records as painted rows (or the empty state).
class RecordListPage : public Page {
    Q_OBJECT
public:
    RecordListPage(Navigator& navigator, AppController& controller, const TableDef& table, const PageFactory& pages,
                   QWidget* parent = nullptr);

    QString title() const override;
    void rebuild() override;
    RecordListModel* model() const { return m_model; }
    void exportCsv();

private:
    void refresh(bool dataChanged);
    void openRecord(const std::string& id);
    void newRecord();

    AppController& m_controller;
    const TableDef& m_table;
    const PageFactory& m_pages;
    QLineEdit* m_search;
    QComboBox* m_filter = nullptr;
    QPushButton* m_new;
    QToolButton* m_more;
    QStackedWidget* m_body;
    QListView* m_list;
    EmptyState* m_empty;
    RecordListModel* m_model;
};

} // namespace tallivant::screens
