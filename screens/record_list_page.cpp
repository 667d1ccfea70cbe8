/*
 * Builds the list page of one table and keeps its rows in step with the search box and the filter.
 * The constructor makes the widgets once; after that typing, a filter choice and rebuild all meet
 * in refresh, which passes the current search and filter to the list model and then shows either
 * the list or the empty state. Opening a record and making a new one go through the page factory's
 * functions, and a page they return is pushed on the navigator. Export and undoing an import
 * report back with a navigator message instead.
 */
#include "record_list_page.h"

#include "core/controller.h"
#include "core/format.h"
#include "empty_state.h"
#include "exchange/csv_export.h"
#include "exchange/import_history.h"
#include "field_box.h"
#include "file_dialogs.h"
#include "flow_layout.h"
#include "icons.h"
#include "record_list_model.h"
#include "top_bar.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tallivant::screens {

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

// The controller, the table and the page factory are kept as references, so all three must outlive
// the page. The model and both body widgets are made in the initialiser list because refresh, run
// at the end of this body, uses them.
RecordListPage::RecordListPage(Navigator& navigator, AppController& controller, const TableDef& table,
                               const PageFactory& pages, QWidget* parent)
    : Page(navigator, parent)
    , m_controller(controller)
    , m_table(table)
    , m_pages(pages)
    , m_search(new QLineEdit(this))
    , m_new(new QPushButton(this))
    , m_more(iconButton(QStringLiteral("more_vert"), qs(controller.translate("More")), this))
    , m_body(new QStackedWidget(this))
    , m_list(new QListView(this))
    , m_empty(new EmptyState(qs(table.icon), {}, {}, this))
    , m_model(new RecordListModel(controller, table, this)) {
    setObjectName(QStringLiteral("recordList"));
    auto tr = [&](std::string_view text, const TextValues& values = {}) {
        return qs(controller.translate(text, values));
    };
    const QString plural = qs(controller.tableNoun(table.pluralLabel));
    const QString singular = qs(controller.tableNoun(table.singularLabel));

    auto* toolbar = new QWidget(this);
    auto* flow = new FlowLayout(toolbar, 10, 10);

    m_search->setObjectName(QStringLiteral("search"));
    m_search->setFixedWidth(280);
    m_search->setPlaceholderText(tr("Search {what}", {{"what", plural.toStdString()}}));
    // The icon sits inside the box at the toolkit's field size (24 px), beyond what a line edit's
    // own action icon allows; at the start of the box, so on the right in a right-to-left window.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The 36 pixels kept free are the icon's 12 pixel offset plus its 24 pixel width, so typed
    // text starts where the icon ends. Change these numbers together with the move below.
    m_search->setTextMargins(rtl ? 0 : 36, 0, rtl ? 36 : 0, 0);
    QLabel* searchIcon = iconLabel(QStringLiteral("search"), theme().colour(Role::onSurfaceVariant), 24, m_search);
    // In a right-to-left window the icon's left edge is 280 - 12 - 24 = 244, which leaves the same
    // 12 pixels on the right. This reads the box's width, so the fixed width has to be set before
    // it.
    searchIcon->move(rtl ? m_search->width() - 12 - 24 : 12, 16);
    // The icon is a child lying over the box; without this a click on it would not reach the line
    // edit and put the cursor there.
    searchIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    QList<QWidget*> items{m_search};
    FieldBox* filterBox = nullptr;
    // A keystroke changes what is looked for, not the records, so the model may keep its search
    // texts.
    connect(m_search, &QLineEdit::textChanged, this, [this] { refresh(false); });

    // The first choice field gets the filter and the loop stops there. A table without one leaves
    // m_filter and filterBox null, which refresh and the toolbar layout below both allow for.
    for (const FieldDef& f : table.fields) {
        if (f.type != FieldType::choice) continue;
        m_filter = new QComboBox(this);
        m_filter->setObjectName(QStringLiteral("filter"));
        m_filter->setFrame(false);
        m_filter->setAccessibleName(tr(f.label));
        // Each item shows a translated text but carries the untranslated option as its data, and
        // "All" carries an empty string. refresh reads the data, so filtering does not depend on
        // the interface language.
        m_filter->addItem(tr("All"), QString());
        for (const std::string& option : f.options)
            m_filter->addItem(tr(option), qs(option));
        // The field's label on the box says what "All" is all of.
        filterBox = new FieldBox(tr(f.label), m_filter, toolbar);
        filterBox->setObjectName(QStringLiteral("filterBox"));
        filterBox->setFixedWidth(200);
        items << filterBox;
        // Connected after the items are in: the first addItem moves the current index to 0, which
        // would otherwise run refresh before the body has its two widgets.
        connect(m_filter, &QComboBox::currentIndexChanged, this, [this] { refresh(false); });
        break;
    }

    m_new->setObjectName(QStringLiteral("newRecord"));
    m_new->setProperty("kind", "filled");
    m_new->setText(tr("New {what}", {{"what", singular.toStdString()}}));
    m_new->setIcon(icon(QStringLiteral("add"), Role::onPrimary, 20));
    m_new->setIconSize(QSize(20, 20));
    items << m_new;
    connect(m_new, &QPushButton::clicked, this, &RecordListPage::newRecord);

    m_more->setObjectName(QStringLiteral("more"));
    auto* menu = new QMenu(m_more);
    // Import and its undo are offered just where the page factory supplies an import function.
    if (m_pages.importInto) {
        QAction* import = menu->addAction(tr("Import from CSV or Excel"));
        import->setObjectName(QStringLiteral("importCsv"));
        connect(import, &QAction::triggered, this,
                [this] { m_pages.importInto(this->navigator(), m_controller, this, m_table.key); });
        // The last import can be taken back for as long as nothing has been built on it.
        QAction* undo = menu->addAction(QString());
        // The action starts hidden and without a text; both are settled each time the menu is
        // about to open, since whether an import can be undone may change while the page stays up.
        undo->setObjectName(QStringLiteral("undoImport"));
        undo->setVisible(false);
        connect(menu, &QMenu::aboutToShow, this, [this, undo] {
            const std::optional<std::size_t> n = undoableImport(m_controller, m_table.key);
            undo->setVisible(n.has_value());
            if (n)
                undo->setText(qs(m_controller.translate("Undo last import ({n} {what})",
                                                        {{"n", formatNumber(static_cast<double>(*n), 0)},
                                                         {"what", m_controller.tableNoun(m_table.pluralLabel)}})));
        });
        connect(undo, &QAction::triggered, this, [this] {
            // Failures are turned into a message here because an exception must not travel out of
            // a slot into Qt's event handling.
            try {
                this->navigator().showMessage(qs(undoLastImport(m_controller, m_table.key)));
            } catch (const std::exception& e) {
                this->navigator().showMessage(qs(shownMessage(e, m_controller.translator())));
            }
        });
    }
    QAction* exportAction = menu->addAction(tr("Export CSV"));
    exportAction->setObjectName(QStringLiteral("exportCsv"));
    connect(exportAction, &QAction::triggered, this, &RecordListPage::exportCsv);
    m_more->setMenu(menu);
    m_more->setPopupMode(QToolButton::InstantPopup);
    items << m_more;
    // The filter's label floats above its box; the other items move down by as much, so that the
    // boxes line up and the buttons sit on their middle.
    const int inset = filterBox ? filterBox->height() - m_search->sizeHint().height() : 0;
    // With a filter box 64 high and a search box 56 high, say, inset is 8: the other items each go
    // into a holder with 8 pixels of space on top. Without a filter box inset is 0 and the items
    // go into the flow as they are.
    for (QWidget* item : items) {
        if (item == filterBox || inset <= 0) {
            flow->addWidget(item);
            continue;
        }
        auto* holder = new QWidget(toolbar);
        auto* column = new QVBoxLayout(holder);
        column->setContentsMargins(0, inset, 0, 0);
        column->addWidget(item);
        flow->addWidget(holder);
    }

    m_list->setObjectName(QStringLiteral("records"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new RecordRowDelegate(m_list));
    // Lets the view take one row's size for all of them instead of asking for each, which holds as
    // long as the delegate gives every row the same height.
    m_list->setUniformItemSizes(true);
    m_list->setMouseTracking(true);
    m_list->setFrameShape(QFrame::NoFrame);
    // A row acts like a button, so nothing stays selected. The current row still moves with the
    // arrow keys, and the focus ring shows where it is.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    // The row number is turned into a record id at the moment of the click, because a row's number
    // changes with the search and the filter.
    connect(m_list, &QListView::clicked, this,
            [this](const QModelIndex& index) { openRecord(m_model->recordId(index.row())); });
    connect(m_list, &QListView::activated, this,
            [this](const QModelIndex& index) { openRecord(m_model->recordId(index.row())); });
    m_body->addWidget(m_list);
    m_body->addWidget(m_empty);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 20, 0, 0);
    layout->setSpacing(12);
    auto* toolbarRow = new QVBoxLayout;
    toolbarRow->setContentsMargins(20, 0, 20, 0);
    toolbarRow->addWidget(toolbar);
    layout->addLayout(toolbarRow);
    layout->addWidget(m_body, 1);
    // Comes last because it switches the body between the list and the empty state, which must
    // both have been added by now. True, as nothing has been read from the store yet.
    refresh(true);
}

QString RecordListPage::title() const {
    return qs(m_controller.translate(m_table.pluralLabel));
}

// The toolbar is left alone, so the search typed and the filter chosen stay and are applied to the
// new data.
void RecordListPage::rebuild() {
    refresh(true);
}

// The row count can be trusted to choose the body only after the model has worked out its rows, so
// the model goes first. The empty state is given its texts anew each time, as the reason for an
// empty list can change between calls.
void RecordListPage::refresh(bool dataChanged) {
    const QString filter = m_filter ? m_filter->currentData().toString() : QString();
    m_model->refresh(m_search->text(), filter, dataChanged);
    if (m_model->rowCount() > 0) {
        m_body->setCurrentWidget(m_list);
        return;
    }
    auto tr = [&](std::string_view text, const TextValues& values = {}) {
        return qs(m_controller.translate(text, values));
    };
    // No rows but some records means the search or the filter left them all out; no records at all
    // means the person has yet to add one, so the hint points to the New button.
    if (m_model->tableHasRecords()) {
        m_empty->set(qs(m_table.icon), tr("No matches"), tr("Try another search."));
    } else {
        const std::string plural = m_controller.tableNoun(m_table.pluralLabel);
        m_empty->set(qs(m_table.icon), tr("No {what} yet", {{"what", plural}}),
                     tr("Add your first one with the New button."));
    }
    m_body->setCurrentWidget(m_empty);
}

// Does nothing when the factory has no detail function or when that function returns no page.
void RecordListPage::openRecord(const std::string& id) {
    if (!m_pages.detail) return;
    if (Page* page = m_pages.detail(navigator(), m_controller, m_table.key, id)) navigator().pushPage(page);
}

// The new record is handed straight to the form. As in openRecord, a missing function or a null
// page leaves the list as it is.
void RecordListPage::newRecord() {
    if (!m_pages.form) return;
    if (Page* page = m_pages.form(navigator(), m_controller, m_controller.newRecord(m_table.key)))
        navigator().pushPage(page);
}

// Exports from the store, not from the list model, so the search and the filter do not narrow what
// is written.
void RecordListPage::exportCsv() {
    const QString suggested = qs(tableFileName(m_table));
    const std::optional<QString> path =
        fileDialogs().saveFile(this, qs(m_controller.translate("Export CSV")), suggested);
    // No path means the file dialog was cancelled, so it ends without a message.
    if (!path) return;
    const std::string name = QFileInfo(*path).fileName().toStdString();
    try {
        // The CSV text is an argument, so it is complete before saveChosenFile starts, and an
        // error while making it leaves the chosen file untouched. A false result ends the export
        // without the "Saved" message.
        if (!saveChosenFile(this, qs(m_controller.translate("Export CSV")),
                            qs(m_controller.translate("{file} is read-only. Replace it anyway?", {{"file", name}})),
                            *path, exportTableCsv(m_table, m_controller.store())))
            return;
        navigator().showMessage(qs(m_controller.translate("Saved {file}.", {{"file", name}})));
    } catch (const std::exception& e) {
        navigator().showMessage(
            qs(m_controller.translate("Could not save {file}: {error}",
                                      {{"file", name}, {"error", shownMessage(e, m_controller.translator())}})));
    }
}

} // namespace tallivant::screens
