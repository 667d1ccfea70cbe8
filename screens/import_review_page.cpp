/*
 * Shows what importing a file's rows into a table would do, and imports them on request. The body
 * offers a field for each column; from these choices a previewer works through the rows in short
 * slices between turns of the event loop. A changed choice or changed records start the preview
 * again, and a generation number stops slices of the earlier run. The import button works only
 * with a finished preview. If the file on disk has changed by then, it is read again on a worker
 * thread and the body is rebuilt for another look; otherwise the rows are saved, the page closes
 * and an "Undo" is offered.
 */
#include "import_review_page.h"

#include "card.h"
#include "core/controller.h"
#include "core/format.h"
#include "exchange/import_history.h"
#include "exchange/import_matching.h"
#include "exchange/import_undo.h"
#include "import_action.h"
#include "page_scroll.h"
#include "report_table_view.h"
#include "switch_button.h"
#include "theme.h"
#include "ui_text.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent>
#include <map>

namespace tallivant::screens {

namespace {

// Rows shown in the preview table.
constexpr std::size_t kShownRows = 20;
// Rows are worked through kStep at a time for about kSliceMs between two turns of the event loop.
constexpr std::size_t kStep = 200;
// The first slice gets a third of this, 25 / 3 = 8 in whole milliseconds. The clock is read
// between steps, so a slice can run over by the length of one step.
constexpr qint64 kSliceMs = 25;
// Rows listed under a problem before "and n more".
constexpr std::size_t kListedRows = 5;
// Rows looked through for a column's sample values.
constexpr std::size_t kSampleRows = 200;

std::string& matchingFile() {
    // Created on first use, so the setter and the getter share one string whatever the order in
    // which they are first called.
    static std::string file;
    return file;
}

QLabel* sectionTitle(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setProperty("role", "section");
    return label;
}

} // namespace

void setImportMatchingFile(std::string file) {
    matchingFile() = std::move(file);
}

const std::string& importMatchingFile() {
    return matchingFile();
}

FileStamp fileStamp(const QString& path) {
    const QFileInfo info(path);
    // A missing file gives a default stamp, so this function never fails; callers notice the loss
    // by comparing stamps.
    if (!info.exists()) return {};
    return {info.size(), info.lastModified()};
}

// Exists only while the file is being read again: a set m_reading also serves as the flag that
// keeps the import button off.
struct ImportReviewPage::Reading {
    QFutureWatcher<std::shared_ptr<ImportTable>> watcher;
    std::exception_ptr failure;
};

ImportReviewPage::ImportReviewPage(Navigator& navigator, AppController& controller, std::string table, QString path,
                                   ImportTable rows, FileStamp stamp, QWidget* parent)
    : Page(navigator, parent)
    , m_c(controller)
    , m_table(std::move(table))
    , m_path(std::move(path))
    , m_rows(std::make_shared<const ImportTable>(std::move(rows)))
    , m_stamp(std::move(stamp)) {
    setObjectName("importReview");
    m_scroll = fillWithScrollArea(this);
    buildBody();
}

// Defined here, where Reading is a complete type, because the owning pointer has to be able to
// delete it.
ImportReviewPage::~ImportReviewPage() = default;

const TableDef& ImportReviewPage::table() const {
    // Looked up by key on each call, so the page keeps no reference to a definition of its own.
    return tableByKey(m_c.definition(), m_table);
}

QString ImportReviewPage::title() const {
    return shown(m_c, "Import from CSV or Excel");
}

QComboBox* ImportReviewPage::columnChoice(int column) const {
    return column >= 0 && static_cast<std::size_t>(column) < m_choicesBoxes.size()
               ? m_choicesBoxes[static_cast<std::size_t>(column)]
               : nullptr;
}

QString ImportReviewPage::problemsText() const {
    return m_problems ? m_problems->text() : QString();
}

// Runs from the constructor and again after the file was reread. It ends by starting a preview, so
// the widgets the preview writes to must be in place by then.
void ImportReviewPage::buildBody() {
    const TableDef& def = table();
    const ImportTable& rows = *m_rows;
    m_automatic = mapColumns(def, rows.keys);
    // On a rebuild m_skip still points to the switch of the old body, so its setting carries over.
    // The first build has no switch and skips duplicates.
    m_choices = {m_automatic, m_skip ? m_skip->isChecked() : true};
    // A matching remembered for this table and these columns takes the place of the automatic one.
    if (auto remembered = rememberedMatching(importMatchingFile(), def, rows.keys)) m_choices.mapping = *remembered;

    auto* body = new QWidget;
    body->setObjectName("scrollBody");
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);

    m_fileLine = new QLabel(body);
    m_fileLine->setObjectName("importFile");
    m_fileLine->setProperty("role", "strong");
    m_fileLine->setTextFormat(Qt::PlainText);
    m_fileLine->setText(shown(
        m_c, "{file} · rows read: {n}",
        {{"file", ss(QFileInfo(m_path).fileName())}, {"n", formatNumber(static_cast<double>(rows.rows.size()), 0)}}));
    column->addWidget(m_fileLine);

    // One line per column of the file: its header, two values from it and the field it feeds.
    auto* columns = new Card(body);
    columns->setObjectName("importColumns");
    auto* inColumns = new QVBoxLayout(columns);
    inColumns->setContentsMargins(16, 16, 16, 16);
    inColumns->setSpacing(12);
    inColumns->addWidget(sectionTitle(shown(m_c, "Columns in the file"), columns));
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(8);
    grid->setColumnStretch(1, 1);
    // The old boxes belong to the body that is about to be replaced, so the pointers to them are
    // dropped first.
    m_choicesBoxes.clear();
    for (std::size_t c = 0; c < rows.keys.size(); ++c) {
        const int r = static_cast<int>(c);
        auto* header = new QLabel(columns);
        header->setTextFormat(Qt::PlainText);
        header->setProperty("role", "strong");
        header->setText(qs(rows.header(c)));
        header->setMinimumWidth(120);
        QStringList samples;
        // Collects the first two values that are not empty, so a column that starts "", "A", "",
        // "B" shows A and B. The row limit bounds the search in a column that is nearly empty.
        for (std::size_t row = 0; row < rows.rows.size() && row < kSampleRows && samples.size() < 2; ++row)
            if (const std::string& text = rows.value(row, c); !text.empty()) samples << isolatedValue(qs(text));
        auto* sample = new QLabel(columns);
        sample->setTextFormat(Qt::PlainText);
        sample->setProperty("role", "muted");
        sample->setText(samples.join(QStringLiteral(", ")));
        sample->setMinimumWidth(60);
        // With its width ignored, a long sample takes the room that is left and does not push the
        // drop-downs aside.
        sample->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        auto* choice = new QComboBox(columns);
        choice->setObjectName(QStringLiteral("column%1").arg(r));
        choice->setAccessibleName(qs(rows.header(c)));
        // The first entry carries -1 for no field. Field f therefore sits at entry f + 1, which is
        // why indexes are shifted by one wherever a box is set.
        choice->addItem(shown(m_c, "Don't import"), -1);
        for (std::size_t f = 0; f < def.fields.size(); ++f) {
            choice->addItem(shown(m_c, def.fields[f].label), static_cast<int>(f));
            choice->setItemData(choice->count() - 1, qs(def.fields[f].key), kFieldKeyRole);
        }
        const std::optional<std::size_t> fed = fieldOfColumn(m_choices.mapping, c);
        choice->setCurrentIndex(fed ? static_cast<int>(*fed) + 1 : 0);
        choice->setMinimumWidth(220);
        // Connected after the index is set, so filling in the starting choice does not start a
        // preview for every column.
        connect(choice, &QComboBox::currentIndexChanged, this, [this, c, choice] {
            const int field = choice->currentData().toInt();
            setColumnField(m_choices.mapping, c,
                           field < 0 ? std::nullopt : std::optional<std::size_t>(static_cast<std::size_t>(field)));
            // A field moved here from another column leaves that column's drop-down at "Don't import".
            for (std::size_t other = 0; other < m_choicesBoxes.size(); ++other) {
                const std::optional<std::size_t> f = fieldOfColumn(m_choices.mapping, other);
                // Without the blocker each corrected box would run this handler again and start a
                // preview of its own.
                QSignalBlocker quiet(m_choicesBoxes[other]);
                m_choicesBoxes[other]->setCurrentIndex(f ? static_cast<int>(*f) + 1 : 0);
            }
            startPreview();
        });
        m_choicesBoxes.push_back(choice);
        grid->addWidget(header, r, 0);
        grid->addWidget(sample, r, 1);
        grid->addWidget(choice, r, 2);
    }
    inColumns->addLayout(grid);
    column->addWidget(columns);

    auto* skipRow = new QHBoxLayout;
    skipRow->setSpacing(12);
    const bool skipping = m_choices.skipDuplicates;
    m_skip = new Switch(body);
    m_skip->setObjectName("skipDuplicates");
    m_skip->setChecked(skipping);
    auto* skipLabel = new QLabel(shown(m_c, "Skip rows that are already in your records"), body);
    skipLabel->setWordWrap(true);
    skipLabel->setBuddy(m_skip);
    m_skip->setAccessibleName(skipLabel->text());
    // As with the boxes, the starting state is set before this connection and so starts no
    // preview.
    connect(m_skip, &Switch::toggled, this, [this](bool on) {
        m_choices.skipDuplicates = on;
        startPreview();
    });
    skipRow->addWidget(m_skip);
    skipRow->addWidget(skipLabel, 1);
    column->addLayout(skipRow);

    column->addWidget(sectionTitle(shown(m_c, "Preview"), body));
    // Keeps the preview's place in the column, so that showPreviewRows can swap the table without
    // touching the rest.
    m_previewHolder = new QWidget(body);
    auto* holder = new QVBoxLayout(m_previewHolder);
    holder->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_previewHolder);

    column->addWidget(sectionTitle(shown(m_c, "Problems"), body));
    m_problems = new QLabel(body);
    m_problems->setObjectName("importProblems");
    m_problems->setTextFormat(Qt::PlainText);
    m_problems->setWordWrap(true);
    m_problems->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_problems);
    column->addStretch();

    replaceScrollBody(m_scroll, body);
    // Has to come last: the first slice runs within this call and writes to the preview holder and
    // the problems label.
    startPreview();
}

void ImportReviewPage::rebuild() {
    // Records changed (another device, another page): duplicates and references are looked up again.
    startPreview();
}

void ImportReviewPage::startPreview() {
    // Makes slices still queued for an earlier run out of date. If run 4 has one waiting and a
    // choice changes, the count becomes 5 and the waiting call returns at once.
    ++m_generation;
    // With no finished preview the button shows 0 and stays off, so rows cannot be imported under
    // choices that have not been checked.
    m_preview.reset();
    // Holds a share of the rows for the length of the run, whatever becomes of m_rows in the
    // meantime.
    m_previewed = m_rows;
    m_previewer = std::make_unique<ImportPreviewer>(m_c, table(), *m_previewed, m_choices, kShownRows);
    continuePreview(m_generation);
}

void ImportReviewPage::continuePreview(int generation) {
    if (generation != m_generation || !m_previewer) return;
    // Has to be read before the first step, which moves the count on.
    const bool firstSlice = m_previewer->rowsDone() == 0;
    // Rows in small steps until the slice's time is up, so that a slow machine still gets its turn.
    QElapsedTimer slice;
    slice.start();
    bool done = m_previewer->step(kStep);
    // The first slice shares its turn with building and drawing the page, so it is kept shorter.
    while (!done && slice.elapsed() < (firstSlice ? kSliceMs / 3 : kSliceMs))
        done = m_previewer->step(kStep);
    // The table needs no more than kShownRows rows and a step covers up to kStep, so it is drawn
    // once per run, after the first slice.
    if (firstSlice) showPreviewRows();
    if (!done) {
        m_problems->setText(shown(m_c, "Checking the rows… {n} of {total}",
                                  {{"n", formatNumber(static_cast<double>(m_previewer->rowsDone()), 0)},
                                   {"total", formatNumber(static_cast<double>(m_previewed->rows.size()), 0)}}));
        updateButton();
        // Goes back to the event loop so that input and painting get their turn. With the page as
        // context, the call is dropped if the page is deleted first.
        QTimer::singleShot(0, this, [this, generation] { continuePreview(generation); });
        return;
    }
    // From here on the result lives in m_preview, which showProblems and updateButton read.
    // showPreviewRows reads the previewer instead and has to run before it is reset.
    m_preview = m_previewer->take();
    m_previewer.reset();
    showProblems();
    updateButton();
}

void ImportReviewPage::showPreviewRows() {
    const TableDef& def = table();
    const ImportPreview& preview = m_previewer->preview();
    ReportTable shownRows;
    shownRows.headers.push_back(uiText("Row"));
    std::vector<std::string> keys;
    // Headers and keys grow together, which keeps each cell under its own header. Fields that no
    // column feeds are left out.
    for (std::size_t f = 0; f < def.fields.size(); ++f)
        if (m_choices.mapping.size() > f && m_choices.mapping[f]) {
            shownRows.headers.push_back(def.fields[f].label);
            keys.push_back(def.fields[f].key);
        }
    for (const PreviewRow& row : preview.rows) {
        // A row that would not be stored says so beside its number; the problems below say why.
        const bool left = row.skipped || (row.duplicate && m_choices.skipDuplicates);
        std::vector<Cell> cells{
            left ? Cell(m_c.translate("{row}, not imported", {{"row", formatNumber(static_cast<double>(row.row), 0)}}))
                 : Cell(static_cast<std::int64_t>(row.row))};
        // Shows the value from the prepared record, not the text of the file's cell, so a misread
        // value can be seen before it is stored.
        for (const std::string& key : keys)
            cells.emplace_back(displayValue(m_c.store(), row.record, key, m_c.translator()));
        shownRows.rows.push_back(std::move(cells));
    }
    auto* layout = m_previewHolder->layout();
    // Taking an item out of a layout does not delete its widget, so both are deleted here.
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget(); // only a table; nothing in it is on the call stack
        delete item;
    }
    auto* view = new ReportTableView(m_c, shownRows, m_previewHolder);
    view->setObjectName("importPreview");
    layout->addWidget(view);
}

void ImportReviewPage::showProblems() {
    const TableDef& def = table();
    const ImportPreview& preview = *m_preview;
    QStringList lines;
    // Lists the first rows and counts the rest: rows 2, 3, 4, 5, 6, 8 and 9 become "2, 3, 4, 5, 6
    // and 2 more". A row that comes with a text shows it in quotes after its number.
    auto rowList = [&](const std::vector<std::pair<std::size_t, std::string>>& rows) {
        QStringList items;
        for (std::size_t i = 0; i < rows.size() && i < kListedRows; ++i)
            items << (rows[i].second.empty() ? qs(formatNumber(static_cast<double>(rows[i].first), 0))
                                             : shown(m_c, "{row} (\"{cell}\")",
                                                     {{"row", formatNumber(static_cast<double>(rows[i].first), 0)},
                                                      {"cell", rows[i].second}}));
        std::string list = ss(items.join(QStringLiteral(", ")));
        if (rows.size() > kListedRows)
            list =
                m_c.translate("{rows} and {n} more",
                              {{"rows", list}, {"n", formatNumber(static_cast<double>(rows.size() - kListedRows), 0)}});
        return QStringLiteral("    ") + shown(m_c, "Rows: {rows}", {{"rows", list}});
    };
    // Grouped by what happens, in the order first met.
    std::vector<std::pair<std::string, std::vector<std::pair<std::size_t, std::string>>>> groups;
    for (const ImportProblem& p : preview.problems) {
        std::string heading = p.problem;
        if (!p.field.empty()) {
            const auto field =
                std::find_if(def.fields.begin(), def.fields.end(), [&](const FieldDef& f) { return f.key == p.field; });
            // A problem that names a field the table does not have shows the bare key, so it is
            // still reported.
            const std::string label = field == def.fields.end() ? p.field : m_c.translate(field->label);
            heading = m_c.translate("{field}: {problem}", {{"field", label}, {"problem", p.problem}});
        }
        auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == heading; });
        // The iterator that insert returns is the one to use, as growing the vector may move the
        // groups.
        if (group == groups.end()) group = groups.insert(groups.end(), {heading, {}});
        group->second.emplace_back(p.row, p.cell);
    }
    for (const auto& [heading, rows] : groups)
        lines << qs(heading) << rowList(rows);
    if (!preview.duplicates.empty()) {
        std::vector<std::pair<std::size_t, std::string>> rows;
        // Here the text beside the row number is the title of the stored record that the row
        // matches.
        for (const ImportDuplicate& d : preview.duplicates)
            rows.emplace_back(d.row, m_c.recordTitle(m_c.store().find(m_table, d.id)));
        lines << (m_choices.skipDuplicates ? shown(m_c, "Already in your records: skipped.")
                                           : shown(m_c, "Already in your records: imported again."))
              << rowList(rows);
    }
    m_problems->setText(lines.isEmpty() ? shown(m_c, "No problems found.") : lines.join(QChar('\n')));
}

QList<QWidget*> ImportReviewPage::barActions() {
    m_import = new QPushButton;
    m_import->setObjectName("importRows");
    m_import->setProperty("kind", "filled");
    connect(m_import, &QPushButton::clicked, this, &ImportReviewPage::importNow);
    // A new button can be made before the old one is deleted. Comparing with the captured pointer
    // keeps the old button's end from clearing the new one.
    connect(m_import, &QObject::destroyed, this, [this, button = m_import] {
        if (m_import == button) m_import = nullptr;
    });
    updateButton();
    return {m_import};
}

void ImportReviewPage::updateButton() {
    // The preview can run before the bar has asked for its button, or after that button is gone.
    if (!m_import) return;
    const std::size_t n = m_preview ? m_preview->toImport : 0;
    m_import->setText(
        shown(m_c, "Import {n} {what}",
              {{"n", formatNumber(static_cast<double>(n), 0)}, {"what", what(m_c, table().pluralLabel)}}));
    m_import->setEnabled(m_preview && n > 0 && !m_reading);
}

void ImportReviewPage::importNow() {
    if (!m_preview || m_reading) return;
    // The file changed since it was read: what was reviewed is not what would be imported.
    if (fileStamp(m_path) != m_stamp) {
        // Nothing is imported on this press: the new rows go through a preview first and need
        // another press.
        readAgain();
        return;
    }
    const TableDef& def = table();
    // Local copies and references for use after closePage, when the page and its members may be
    // gone.
    Navigator& nav = navigator();
    AppController& controller = m_c;
    const std::string tableKey = m_table;
    // Done before the rows are saved, so the matching is kept for the next try even if the import
    // fails.
    rememberMatching(importMatchingFile(), def, m_rows->keys, m_choices.mapping);
    ImportResult result;
    try {
        // Adding a very large file's rows holds the window for a moment: the wait cursor says so.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The guard puts the cursor back on a failure too, before the handler below shows its
        // message.
        const auto restoreCursor = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        result = importRows(controller, def, *m_rows, m_choices);
    } catch (const std::exception& e) {
        // A failed save took every record of the file back out; the page stays for another try.
        nav.showMessage(shownError(controller, e));
        return;
    }
    // Needs the records while they are still in the result; they are moved out further down for
    // the undo.
    rememberImport(controller, tableKey, result.records);
    const QString message = qs(importMessage(controller, def, result));
    nav.closePage(this);
    // When no row was added there is nothing to take back, so the message comes without "Undo".
    if (result.records.empty()) {
        nav.showMessage(message);
        return;
    }
    // Shared, so that the callback can be copied without copying the records, which live as long
    // as the message can still be acted on.
    auto records = std::make_shared<const std::vector<Record>>(std::move(result.records));
    nav.showMessageWithAction(message, shown(controller, "Undo"), [&nav, &controller, tableKey, records] {
        try {
            nav.showMessage(qs(undoImport(controller, tableKey, *records)));
        } catch (const std::exception& e) {
            nav.showMessage(shownError(controller, e));
        }
    });
}

void ImportReviewPage::readAgain() {
    // Set before updateButton, which turns the import button off while a read is under way.
    m_reading = std::make_unique<Reading>();
    updateButton();
    // Taken before the read starts, so that a change made during the read shows up as a difference
    // at the next import.
    m_stamp = fileStamp(m_path);
    navigator().showMessage(shown(m_c, "{file} has changed since it was read. Check it again before importing.",
                                  {{"file", ss(QFileInfo(m_path).fileName())}}));
    const std::string file = ss(m_path);
    ImportReader reader = importReader();
    auto failure = std::make_shared<std::exception_ptr>();
    // Connected before the future is set, so the end of a very quick read is not missed.
    connect(&m_reading->watcher, &QFutureWatcher<std::shared_ptr<ImportTable>>::finished, this, [this, failure] {
        std::shared_ptr<ImportTable> rows = m_reading->watcher.future().takeResult();
        // Cleared before the body is rebuilt, as the button stays off while m_reading is set.
        m_reading.reset();
        // Null rows mean that the reader threw; the worker stored the exception before it
        // returned.
        if (!rows) {
            try {
                std::rethrow_exception(*failure);
            } catch (const std::exception& e) {
                navigator().showMessage(shownError(m_c, e));
            }
            // The old rows no longer match the file and there are no new ones, so the page has
            // nothing left to review.
            navigator().closePage(this);
            return;
        }
        m_rows = std::move(rows);
        // The columns may have changed with the file, so the matching and the boxes are made anew
        // from the new rows.
        buildBody();
    });
    // The worker gets copies of the path and the reader and a share of the failure slot, but
    // nothing of the page, so it can finish after the page is gone.
    m_reading->watcher.setFuture(QtConcurrent::run([file, reader, failure]() -> std::shared_ptr<ImportTable> {
        try {
            return std::make_shared<ImportTable>(reader(file));
        } catch (...) {
            *failure = std::current_exception();
            return nullptr;
        }
    }));
}

} // namespace tallivant::screens
