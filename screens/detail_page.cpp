/*
 * Builds the scrolling page of one record from its table's declaration and lets the user edit,
 * delete, print or act on that record. The page keeps the table key and the id, not the record,
 * and looks it up in the store at each use, because the store can change while the page is open.
 * rebuild() lays everything out anew from that lookup, and the buttons and child rows lead back
 * into the page's own methods. Child lists come from a cache shared by the pages and dropped when
 * the store changes, while the cascade counts scan the store directly.
 */
#include "detail_page.h"

#include "badge_chip.h"
#include "card.h"
#include "child_list.h"
#include "core/errors.h"
#include "delete_dialog.h"
#include "dialogs.h"
#include "empty_state.h"
#include "flow_layout.h"
#include "form_page.h"
#include "icons.h"
#include "left_behind_dialog.h"
#include "page_scroll.h"
#include "report_table_view.h"
#include "theme.h"
#include "top_bar.h"
#include "ui_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <map>
#include <unordered_map>

namespace tallivant::screens {

namespace {

constexpr int kMargin = 20;
constexpr int kCellWidth = 250;
constexpr int kCellGap = 16; // kept clear at the end of a cell, so that values do not touch

// True when the record's parent field holds exactly this id. A field holding something other than
// text makes get_if give null, which counts as no link rather than throwing.
bool isChildOf(const Record& r, const FieldDef& parentField, const std::string& parentId) {
    const auto* id = std::get_if<std::string>(&r.get(parentField.key));
    return id && *id == parentId;
}

// A word wider than a cell (an e-mail address, an account number) is broken where it reaches the
// cell's edge rather than running on under the next cell; other text is left to the label's own
// wrapping at spaces.
QString brokenToWidth(const QString& text, const QFont& font, int width) {
    const QFontMetrics fm(font);
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    const QStringList words = text.split(spaces, Qt::SkipEmptyParts);
    // Only a single word that is too wide makes the layout below necessary. At a width of 234
    // pixels, a text whose longest word takes 200 comes back unchanged; a word of 300 is cut at
    // about 234 and its rest goes to the next line.
    if (std::none_of(words.begin(), words.end(), [&](const QString& w) { return fm.horizontalAdvance(w) > width; }))
        return text;
    QStringList lines;
    // Each paragraph is laid out by itself, so the line breaks of the stored value survive next to
    // the ones added here.
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            // trimmed() removes the space at which a line was broken, so that it does not trail
            // into the joined text.
            lines << paragraph.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
    }
    return lines.join(QLatin1Char('\n'));
}

// The font the style sheet gives a value, plain or highlighted: found once on a polished probe
// rather than by polishing every new label before it has its place.
QFont valueFont(bool highlighted) {
    // Filled on the first call and kept for the rest of the run, plain at index 0 and bold at
    // index 1. The first call needs a running QApplication, because it creates widgets.
    static const std::array<QFont, 2> fonts = [] {
        std::array<QFont, 2> found;
        for (int bold = 0; bold < 2; ++bold) {
            QLabel probe;
            // The probe has to carry the object name and the bold rule that valueCell gives its
            // labels. If the two drift apart, words are measured in one font and drawn in another.
            probe.setObjectName("value");
            if (bold) probe.setStyleSheet(QStringLiteral("font-weight: 700;"));
            // A style sheet's font reaches a widget only when it is polished, and a label that is
            // never shown would not be polished by itself.
            probe.ensurePolished();
            found[static_cast<std::size_t>(bold)] = probe.font();
        }
        return found;
    }();
    return fonts[highlighted ? 1 : 0];
}

// A label over a value, 250 pixels wide.
QWidget* valueCell(const QString& label, const QString& value, const std::optional<QColor>& colour) {
    auto* cell = new QWidget;
    cell->setFixedWidth(kCellWidth);
    auto* column = new QVBoxLayout(cell);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* caption = new QLabel(label);
    caption->setProperty("role", "caption");
    caption->setTextFormat(Qt::PlainText);
    caption->setToolTip(label);
    auto* text = new QLabel;
    text->setObjectName("value");
    // Stored values are shown as typed, never read as markup ("<b>Ali</b>" stays that).
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (colour) {
        text->setStyleSheet(QStringLiteral("color: %1; font-weight: 700;").arg(colour->name()));
        text->setProperty("highlighted", true);
    }
    // The margin leaves 250 - 16 = 234 pixels for the text, the same width that brokenToWidth is
    // given below; the two must change together.
    text->setContentsMargins(0, 0, kCellGap, 0);
    // An empty value becomes a dash, so the caption never stands over nothing. A coloured value is
    // measured in the bold font, since its style sheet above makes it bold and therefore wider.
    text->setText(value.isEmpty() ? QStringLiteral("—")
                                  : brokenToWidth(value, valueFont(colour.has_value()), kCellWidth - kCellGap));
    column->addWidget(caption);
    column->addWidget(text);
    column->addStretch();
    return cell;
}

Card* cellCard(const QList<QWidget*>& cells, bool tinted) {
    auto* card = new Card;
    card->setTinted(tinted);
    auto* flow = new FlowLayout(card, 0, 16);
    flow->setContentsMargins(16, 16, 16, 16);
    // Cells of a row start at its top, whatever the height of their values.
    for (QWidget* cell : cells) {
        flow->addWidget(cell);
        flow->itemAt(flow->count() - 1)->setAlignment(Qt::AlignTop);
    }
    return card;
}

QLabel* sectionTitle(const QString& text) {
    auto* title = new QLabel(text);
    title->setProperty("role", "section");
    title->setTextFormat(Qt::PlainText);
    return title;
}

} // namespace

namespace {

// The records of each child table grouped by their parent, kept until the store changes: opening
// one record after another then costs no pass over tables of tens of thousands of records.
struct ChildGroups {
    // The store state the groups were built from. A difference in either number makes childGroup
    // throw all groups away.
    std::uint64_t serial = 0;
    std::uint64_t revision = 0;
    // Child table key, then parent id, then the children in store order. The pointers lead into
    // the store's own records, so they hold only as long as that state does.
    std::map<std::string, std::unordered_map<std::string, std::vector<const Record*>>, std::less<>> byTable;
};

// Gives the children of one parent, grouping the whole child table the first time it is asked for.
// The result refers into the shared cache and must not be kept past a change of the store; with no
// lock around the cache, calls have to come from one thread.
const std::vector<const Record*>& childGroup(const AppController& c, const TableDef& child, const FieldDef& parentField,
                                             const std::string& parentId) {
    static ChildGroups groups;
    // Lets a parent without children get a reference that stays valid after the return.
    static const std::vector<const Record*> none;
    const RecordStore& store = c.store();
    if (groups.serial != store.serial() || groups.revision != store.revision()) {
        // All tables go at once, not just the changed one, since the revision does not tell which
        // records the old pointers still match.
        groups = ChildGroups{store.serial(), store.revision(), {}};
    }
    auto table = groups.byTable.find(child.key);
    if (table == groups.byTable.end()) {
        // One pass serves every parent: after the first record's page, the next one costs two
        // lookups. Records whose parent field holds no text enter no group.
        std::unordered_map<std::string, std::vector<const Record*>> byParent;
        for (const Record& r : store.table(child.key))
            if (const auto* id = std::get_if<std::string>(&r.get(parentField.key))) byParent[*id].push_back(&r);
        table = groups.byTable.emplace(child.key, std::move(byParent)).first;
    }
    auto found = table->second.find(parentId);
    return found == table->second.end() ? none : found->second;
}

} // namespace

std::vector<const Record*> childRecords(const AppController& c, const TableDef& child, const Record& parent) {
    const TableDef& parentTable = tableByKey(c.definition(), parent.table);
    const FieldDef* parentField = parentFieldOf(child, parentTable);
    if (!parentField) return {};
    // A copy, because the reversing and sorting below must not disturb the store order kept in the
    // cache.
    std::vector<const Record*> out = childGroup(c, child, *parentField, parent.id);
    if (child.newestFirst) {
        // Newest first, as the table's own list shows them: records without a number (which sort
        // last) then go latest added first rather than oldest first.
        std::reverse(out.begin(), out.end());
        // The sort is stable, so records with equal numbers keep the reversed order. Added as A
        // (no number), 003, 005, B (no number), they are reversed to B, 005, 003, A and end as
        // 005, 003, B, A.
        std::stable_sort(out.begin(), out.end(),
                         [](const Record* a, const Record* b) { return a->text("number") > b->text("number"); });
    }
    return out;
}

// Counts direct children only; the children of those children are not followed. A record with
// three children in one table and none in another gives a single entry with the count 3. The
// entries point into the controller's definition, which has to outlive them.
std::vector<CascadeCount> cascadeCounts(const AppController& c, const Record& record) {
    const TableDef& own = tableByKey(c.definition(), record.table);
    std::vector<CascadeCount> out;
    for (const TableDef& child : c.definition().tables) {
        const FieldDef* parentField = parentFieldOf(child, own);
        if (!parentField) continue;
        std::size_t n = 0;
        for (const Record& r : c.store().table(child.key))
            if (isChildOf(r, *parentField, record.id)) ++n;
        if (n > 0) out.push_back({&child, n});
    }
    return out;
}

DetailPage::DetailPage(Navigator& navigator, AppController& controller, std::string table, std::string id,
                       PrintHandler print, QWidget* parent)
    : Page(navigator, parent)
    , m_c(controller)
    , m_table(std::move(table))
    , m_id(std::move(id))
    , m_print(std::move(print)) {
    setObjectName("detailPage");
    // Must come before rebuild(), which puts its body into this scroll area.
    m_scroll = fillWithScrollArea(this);
    rebuild();
}

void DetailPage::rebuild() {
    const TableDef& table = tableByKey(m_c.definition(), m_table);
    // Null once the record is gone, whether this page or something else deleted it. The page then
    // shows the deleted notice and its title becomes empty.
    const Record* record = m_c.store().find(m_table, m_id);
    const QString title =
        record ? shown(m_c, table.singularLabel) + QStringLiteral(" · ") + qs(m_c.recordTitle(record)) : QString();
    QWidget* body = record ? buildBody(table, *record) : buildDeleted(table);
    replaceScrollBody(m_scroll, body);
    // The new title is stored before the signal, so a listener that calls title() reads the
    // current one. An unchanged title sends no signal, however often the page is rebuilt.
    if (title != m_title) {
        m_title = title;
        Q_EMIT titleChanged();
    }
}

// Creates new buttons on every call and keeps no pointer to them. Their clicks are tied to this
// page, so the connections end with it.
QList<QWidget*> DetailPage::barActions() {
    if (!m_c.store().find(m_table, m_id)) return {};
    QToolButton* edit = iconButton(QStringLiteral("edit"), shown(m_c, "Edit"));
    edit->setObjectName("edit");
    connect(edit, &QToolButton::clicked, this, &DetailPage::editRecord);
    QToolButton* remove = iconButton(QStringLiteral("delete"), shown(m_c, "Delete"));
    remove->setObjectName("delete");
    connect(remove, &QToolButton::clicked, this, &DetailPage::deleteWithQuestion);
    return {edit, remove};
}

QWidget* DetailPage::buildDeleted(const TableDef& table) {
    auto* empty = new EmptyState(qs(table.icon), shown(m_c, "Deleted"), QString());
    empty->setObjectName("deleted");
    return empty;
}

QWidget* DetailPage::buildBody(const TableDef& table, const Record& record) {
    const RecordStore& store = m_c.store();
    auto* body = new QWidget;
    body->setObjectName("scrollBody");
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    column->setSpacing(16);

    if (table.badge) {
        // Two separate conditions: the table may declare no badge rule at all, and a rule may give
        // no badge for this record.
        if (std::optional<Badge> badge = table.badge(record, store)) {
            auto* chip = new BadgeChip(shown(m_c, badge->text), QColor::fromRgb(badge->colour.rgb));
            chip->setObjectName("badge");
            column->addWidget(chip, 0, Qt::AlignLeft);
        }
    }

    QList<QWidget*> values;
    if (table.numberPrefix) values << valueCell(shown(m_c, "Number"), qs(record.text("number")), std::nullopt);
    for (const FieldDef& field : table.fields)
        values << valueCell(shown(m_c, field.label), qs(m_c.displayValue(record, field.key)), std::nullopt);
    Card* valueCard = cellCard(values, false);
    valueCard->setObjectName("values");
    column->addWidget(valueCard);

    if (!table.figures.empty()) {
        QList<QWidget*> figures;
        for (const DetailFigure& figure : table.figures) {
            std::optional<QColor> colour;
            // A figure without a colour rule, or whose rule gives nothing, stays in the plain
            // font; a colour also makes it bold in valueCell.
            if (figure.colour)
                if (std::optional<Colour> c = figure.colour(record, store)) colour = QColor::fromRgb(c->rgb);
            figures << valueCell(shown(m_c, figure.label),
                                 qs(m_c.formatValue(figure.value(record, store), figure.isMoney)), colour);
        }
        Card* figureCard = cellCard(figures, true);
        figureCard->setObjectName("figures");
        column->addWidget(figureCard);
    }

    auto* buttons = new QWidget;
    buttons->setObjectName("buttons");
    auto* buttonFlow = new FlowLayout(buttons, 10, 10);
    for (const RecordAction& action : table.actions) {
        // An action without a condition is always offered. The condition is tested here for the
        // display and again in runAction, as the store may have changed between drawing and
        // pressing.
        if (action.visibleWhen && !action.visibleWhen(record, store)) continue;
        auto* button = iconTextButton(qs(action.icon), Role::onPrimary, shown(m_c, action.label));
        button->setObjectName(QStringLiteral("action-") + qs(action.id));
        button->setProperty("kind", "filled");
        // Queued: the action may rebuild this page, and with it the button, while it runs.
        connect(button, &QPushButton::clicked, this,
                [this, id = action.id] { QTimer::singleShot(0, this, [this, id] { runAction(id); }); });
        buttonFlow->addWidget(button);
    }
    for (const RecordDocument& document : table.documents) {
        auto* button = iconTextButton(QStringLiteral("print"), Role::primary, shown(m_c, document.label));
        button->setObjectName(QStringLiteral("document-") + qs(document.id));
        button->setProperty("kind", "outlined");
        // Record and document are looked up by id at the press, so the print shows the store as it
        // is then and not as it was when the page was built. Without a print handler the press
        // does nothing.
        connect(button, &QPushButton::clicked, this, [this, id = document.id] {
            const Record* current = m_c.store().find(m_table, m_id);
            const RecordDocument* doc = findRecordDocument(tableByKey(m_c.definition(), m_table), id);
            if (m_print && current && doc) m_print(this, doc->build(*current, m_c.store()));
        });
        buttonFlow->addWidget(button);
    }
    // A record with no action or document to offer (an advance, an approved leave) has no row.
    if (buttonFlow->count() > 0)
        column->addWidget(buttons);
    else
        delete buttons;

    for (const DetailTable& detail : table.detailTables) {
        column->addWidget(sectionTitle(shown(m_c, detail.title)));
        auto* view = new ReportTableView(m_c, detail.build(record, store));
        view->setObjectName(QStringLiteral("detailTable"));
        column->addWidget(view);
    }

    for (const TableDef& child : m_c.definition().tables) {
        // Being a child is a matter of the declaration: a table with a field that points at this
        // one gets a section, even when it holds no records for this parent.
        const FieldDef* parentField = parentFieldOf(child, table);
        if (!parentField) continue;
        auto* header = new QHBoxLayout;
        header->addWidget(sectionTitle(shown(m_c, child.pluralLabel)));
        header->addStretch();
        auto* add = new QPushButton(icon(QStringLiteral("add"), Role::primary, 18),
                                    shown(m_c, "Add {what}", {{"what", what(m_c, child.singularLabel)}}));
        add->setObjectName(QStringLiteral("add-") + qs(child.key));
        add->setProperty("kind", "text");
        // Captures a reference and a pointer into the definition, so the definition must stay in
        // place as long as this button exists.
        connect(add, &QPushButton::clicked, this, [this, &child, parentField] { openChildForm(child, *parentField); });
        header->addWidget(add);
        column->addLayout(header);

        auto* card = new Card;
        card->setObjectName(QStringLiteral("children-") + qs(child.key));
        auto* rows = new QVBoxLayout(card);
        rows->setContentsMargins(1, 1, 1, 1);
        rows->setSpacing(0);
        const std::vector<const Record*> children = childRecords(m_c, child, record);
        if (children.empty()) {
            auto* none = new QLabel(shown(m_c, "None yet."));
            none->setProperty("role", "muted");
            none->setContentsMargins(16, 16, 16, 16);
            rows->addWidget(none);
        } else {
            // The list gets ids instead of record pointers, because it stays on screen while the
            // store may change and the pointers would then dangle.
            std::vector<std::string> ids;
            ids.reserve(children.size());
            for (const Record* r : children)
                ids.push_back(r->id);
            auto* list = new ChildListView(m_c, child, std::move(ids));
            list->setObjectName(QStringLiteral("rows"));
            // Looked up again when chosen, so a row whose record has meanwhile been deleted opens
            // nothing.
            connect(list, &ChildListView::recordChosen, this, [this](const QString& t, const QString& id) {
                if (const Record* current = m_c.store().find(ss(t), ss(id))) openRecord(*current);
            });
            rows->addWidget(list);
        }
        column->addWidget(card);
    }
    column->addStretch();
    return body;
}

void DetailPage::editRecord() {
    const Record* record = m_c.store().find(m_table, m_id);
    if (!record) return;
    openRecordForm(navigator(), m_c, *record); // a copy: a refused save leaves the stored record alone
}

// The parent field is filled with this page's id before the form opens. That is the field
// childGroup groups by, so a record saved with it appears in this page's list.
void DetailPage::openChildForm(const TableDef& child, const FieldDef& parentField) {
    RecordMap initial;
    initial.set(parentField.key, m_id);
    openRecordForm(navigator(), m_c, m_c.newRecord(child.key, initial));
}

// The new page takes its own copies of the table key and id, so the record need only live through
// this call. The print handler is passed on so that documents can be printed from child pages too.
void DetailPage::openRecord(const Record& record) {
    navigator().pushPage(new DetailPage(navigator(), m_c, record.table, record.id, m_print));
}

void DetailPage::runAction(const std::string& actionId) {
    const Record* stored = m_c.store().find(m_table, m_id);
    const RecordAction* action = findRecordAction(tableByKey(m_c.definition(), m_table), actionId);
    // Comes before the checks below, which read both pointers. A press can arrive after the record
    // was deleted.
    if (!stored || !action) return;
    // One action at a time, and only while it still applies: a second press queued behind the
    // first (Approve, then Reject at once) must not run on what the first left behind.
    if (m_actionRunning) return;
    if (action->visibleWhen && !action->visibleWhen(*stored, m_c.store())) return;
    const Record record = *stored; // the action may change the store under the stored one
    // Nothing else in this class sets m_actionRunning, so the guard above depends on runPageAction
    // being handed the flag itself.
    runPageAction(navigator(), m_c, this, m_actionRunning, [&](ScreenContext& screen) {
        RecordActionContext context{&screen, m_c, record};
        action->run(context);
    });
}

void DetailPage::deleteWithQuestion() {
    const Record* stored = m_c.store().find(m_table, m_id);
    if (!stored) return;
    // A copy, because events are handled while the questions are open and the stored record may
    // change or go in that time.
    const Record record = *stored;
    DeleteDialog dialog(m_c, record, this);
    QPointer<DetailPage> self(this);
    if (runDialog(dialog) != QDialog::Accepted || !self) return;
    const std::optional<bool> removeLeftBehind = askAboutLeftBehind(m_c, record, true, this);
    // This tests whether there was an answer, not what it was: an empty result stops the deletion,
    // while both true and false go on and reach deleteRecord. The page pointer is checked again
    // because a second question has been open since the last check.
    if (!removeLeftBehind || !self) return;
    try {
        m_c.deleteRecord(record, *removeLeftBehind);
    } catch (const std::exception& e) {
        // A failed deletion leaves the page open with the reason shown; only a successful one
        // reaches closePage below.
        navigator().showMessage(shownError(m_c, e));
        return;
    }
    // Last on purpose: closing may destroy the page, so no member may be touched after it.
    navigator().closePage(this);
}

} // namespace tallivant::screens
