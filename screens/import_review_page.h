#pragma once

#include "exchange/import_rows.h"
#include "page.h"

#include <QDateTime>
#include <QFutureWatcher>
#include <QString>
#include <memory>
#include <optional>
#include <string>

class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;

namespace tallivant {
class AppController;
}

namespace tallivant::screens {

class Switch;

// What a file was like when it was read: a file that differs at import time is read again.
struct FileStamp {
    qint64 size = -1;
    QDateTime modified;
    bool operator==(const FileStamp&) const = default;
};
FileStamp fileStamp(const QString& path);

// The page between choosing a file and saving its rows: the file's columns, each with two sample
// values and the field it feeds (the automatic or remembered matching, which the person may
// change), the first rows as they would be stored, the problems the rows have, and whether rows
// already in the records are skipped. "Import {n} {what}" saves; Back leaves without saving. A big
// file's rows are worked through a slice at a time, so the window stays responsive.
class ImportReviewPage : public Page {
    Q_OBJECT
public:
    ImportReviewPage(Navigator& navigator, AppController& controller, std::string table, QString path, ImportTable rows,
                     FileStamp stamp, QWidget* parent = nullptr);
    ~ImportReviewPage() override;

    // The role of a drop-down entry that holds its field's key (none for "Don't import").
    static constexpr int kFieldKeyRole = Qt::UserRole + 1;

    QString title() const override;
    void rebuild() override;
    QList<QWidget*> barActions() override;

    // For tests and the screenshots: the drop-down of a column, the problems as shown, and whether
    // the rows are still being worked through.
    QComboBox* columnChoice(int column) const;
    QString problemsText() const;
    bool checking() const { return m_previewer != nullptr; }

private:
    AppController& m_c;
    std::string m_table;
    QString m_path;
    std::shared_ptr<const ImportTable> m_rows;
    FileStamp m_stamp;
    ImportChoices m_choices;
    FieldMapping m_automatic;
    std::unique_ptr<ImportPreviewer> m_previewer;
    std::shared_ptr<const ImportTable> m_previewed; // the rows the previewer reads, kept alive with it
    std::optional<ImportPreview> m_preview;
    int m_generation = 0;

    QScrollArea* m_scroll = nullptr;
    QLabel* m_fileLine = nullptr;
    QWidget* m_previewHolder = nullptr;
    QLabel* m_problems = nullptr;
    Switch* m_skip = nullptr;
    std::vector<QComboBox*> m_choicesBoxes;
    QPushButton* m_import = nullptr;
    struct Reading;
    std::unique_ptr<Reading> m_reading;

    const TableDef& table() const;
    void buildBody();
    void startPreview();
    void continuePreview(int generation);
    void showPreviewRows();
    void showProblems();
    void updateButton();
    void importNow();
    void readAgain();
};

// Where the matchings a person chose are remembered (the program sets it; empty: not remembered).
void setImportMatchingFile(std::string file);
const std::string& importMatchingFile();

} // namespace tallivant::screens
