/*
 * Builds the home section as one scrolling column from the app definition and the store: notices,
 * then the welcome card or the action buttons, then the figure cards, then the lists. rebuild()
 * makes the whole body anew and swaps it in, so the widgets never need updating one by one. Only
 * the card grid adapts afterwards: placeCards() moves the same cards into another number of
 * columns when the page is resized, working on m_grid, m_cards and m_columns, which buildBody()
 * resets. Buttons whose work rebuilds the page act through a zero timer, after the click has been
 * handled.
 */
#include "dashboard_page.h"

#include "card.h"
#include "core/controller.h"
#include "core/errors.h"
#include "flow_layout.h"
#include "form_page.h"
#include "icons.h"
#include "notice.h"
#include "page_scroll.h"
#include "record_row.h"
#include "sample_data_action.h"
#include "theme.h"
#include "ui_text.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace tallivant::screens {

namespace {

constexpr int kMargin = 20;
constexpr int kCardGap = 8;
constexpr int kNarrowWidth = 700;

QLabel* sectionTitle(const QString& text) {
    auto* title = new QLabel(text);
    title->setProperty("role", "section");
    title->setTextFormat(Qt::PlainText);
    return title;
}

// Plain text, so that markup characters in a label are shown as typed. The role is a property for
// the style sheet to select on.
QLabel* plainLabel(const QString& text, const char* role = nullptr) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    if (role) label->setProperty("role", role);
    return label;
}

bool holdsNoRecords(const AppController& c) {
    const auto& tables = c.definition().tables;
    // Stops at the first table with a record. A definition without tables counts as empty too.
    return std::all_of(tables.begin(), tables.end(), [&](const TableDef& t) { return c.store().table(t.key).empty(); });
}

} // namespace

FittedValue::FittedValue(QString text, std::optional<QColor> colour, QWidget* parent)
    : QWidget(parent)
    , m_text(std::move(text))
    , m_colour(std::move(colour)) {
    setObjectName(QStringLiteral("value"));
    // The width is left wholly to the layout: a long figure must shrink to its card, not widen it.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

QFont FittedValue::fontAt(int pixels) const {
    QFont f = font();
    f.setPixelSize(pixels);
    f.setBold(true);
    return f;
}

// Scales the largest size by the ratio of the width there is to the width the text needs. A text
// 280 wide at 28 pixels gets 28 * 140 / 280 = 14 in a width of 140; in 70 it would get 7 and is
// held at 10. Rounding down keeps the result from coming out too wide, and an empty text leaves
// before the division.
int FittedValue::pixelSize() const {
    const int advance = QFontMetrics(fontAt(kLargest)).horizontalAdvance(m_text);
    if (advance <= width() || advance == 0) return kLargest;
    const int fitted = static_cast<int>(std::floor(kLargest * double(width()) / advance));
    return std::max(kSmallest, fitted);
}

QSize FittedValue::sizeHint() const {
    // The height is that of the largest font whatever size is drawn, so cards stay equally tall
    // when a figure shrinks, and the size does not feed back into the layout.
    return {0, QFontMetrics(fontAt(kLargest)).height()};
}

void FittedValue::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(fontAt(pixelSize()));
    p.setPen(m_colour.value_or(theme().colour(Role::onSurface)));
    // Leading becomes the right-hand side in a right-to-left layout.
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), Qt::AlignLeading | Qt::AlignVCenter);
    p.drawText(rect(), static_cast<int>(align), m_text);
}

DashboardPage::DashboardPage(Navigator& navigator, AppController& controller, OpenDetail openDetail,
                             std::function<void(int)> selectSection, QWidget* parent)
    : Page(navigator, parent)
    , m_c(controller)
    , m_openDetail(std::move(openDetail))
    , m_selectSection(std::move(selectSection)) {
    setObjectName(QStringLiteral("dashboard"));
    // Needed before rebuild(), which reads the scroll bar first.
    m_scroll = fillWithScrollArea(this);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rebuild();
}

QString DashboardPage::title() const {
    return shown(m_c, "Dashboard");
}

// Takes the width inside the margins: up to 700 gives two columns, whatever the number of cards.
// Above that, 8 cards go in two full rows of four, while 6 or 7 go in threes.
int DashboardPage::cardColumns(int width, int cardCount) {
    if (width <= kNarrowWidth) return 2;
    return cardCount % 4 == 0 ? 4 : 3;
}

int DashboardPage::availableWidth() const {
    // The page's own width, not the viewport's: a scroll bar coming and going must not flip the
    // grid between two and three columns and back.
    return width() - 2 * kMargin;
}

void DashboardPage::rebuild() {
    // Read before the body is replaced, as the scroll bar then follows the new one.
    const int scrolledTo = m_scroll->verticalScrollBar()->value();
    QWidget* body = buildBody();
    replaceScrollBody(m_scroll, body);
    // A change made from further down (a row opened and edited) leaves the view where it was.
    if (scrolledTo > 0) {
        // The body needs its full height first: a scroll bar cuts a value down to its current
        // range.
        body->adjustSize();
        m_scroll->verticalScrollBar()->setValue(scrolledTo);
    }
}

QWidget* DashboardPage::buildBody() {
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("scrollBody"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    column->setSpacing(16);

    // The function is optional; without it the page has no notices.
    if (m_c.definition().dashboardNotices)
        for (const ShownText& notice : m_c.definition().dashboardNotices(m_c.store())) {
            auto* box = new Notice(Notice::Kind::warning, shown(m_c, notice.text, notice.values), body);
            box->setObjectName(QStringLiteral("dashboardNotice"));
            column->addWidget(box);
        }

    // The welcome card takes the place of the app's actions, which come back on the first rebuild
    // after a record exists.
    if (holdsNoRecords(m_c)) {
        column->addWidget(buildWelcome(body));
    } else if (!m_c.definition().appActions.empty()) {
        column->addWidget(buildActions());
    }
    // These still point into the former body. With a null grid placeCards() does nothing, which a
    // page without cards relies on, and a column count of 0 matches no real one, so the first
    // placing is not skipped.
    m_grid = nullptr;
    m_cards.clear();
    m_columns = 0;
    // Adds its grid to the body's column itself, so the call has to stand between the actions and
    // the lists.
    if (!m_c.definition().dashboardCards.empty()) buildCards(body);

    for (std::size_t i = 0; i < m_c.definition().dashboardLists.size(); ++i) {
        auto* list = buildList(i);
        column->addWidget(list);
    }
    column->addStretch();
    return body;
}

QWidget* DashboardPage::buildWelcome(QWidget* body) {
    const AppDefinition& app = m_c.definition();
    const Theme& t = theme();
    auto* welcome = new QWidget(body);
    welcome->setObjectName(QStringLiteral("welcome"));
    auto* column = new QVBoxLayout(welcome);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    auto* card = new Card;
    auto* inside = new QVBoxLayout(card);
    inside->setContentsMargins(24, 28, 24, 28);
    inside->setSpacing(10);
    QLabel* tile = iconLabel(qs(app.icon), t.colour(Role::onPrimaryContainer), 32);
    tile->setFixedSize(56, 56);
    tile->setAlignment(Qt::AlignCenter);
    tile->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 12px;").arg(t.colour(Role::primaryContainer).name()));
    inside->addWidget(tile, 0, Qt::AlignHCenter);
    QLabel* title = plainLabel(shown(m_c, "Welcome to {name}", {{"name", app.name}}), "title");
    title->setObjectName(QStringLiteral("welcomeTitle"));
    title->setStyleSheet(QStringLiteral("font-size: 26px; font-weight: 700;"));
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    inside->addWidget(title);
    QLabel* text = plainLabel(shown(m_c, app.description));
    text->setObjectName(QStringLiteral("welcomeText"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    // A measure a person can read at a glance; it wraps within that, centred.
    text->setMaximumWidth(520);
    auto* textLine = new QHBoxLayout;
    textLine->addStretch(1);
    textLine->addWidget(text, 100);
    textLine->addStretch(1);
    inside->addLayout(textLine);
    column->addWidget(card);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch();
    auto* own = iconTextButton(QStringLiteral("add"), Role::onPrimary, shown(m_c, "Start with my own records"));
    own->setObjectName(QStringLiteral("startOwn"));
    own->setProperty("kind", "filled");
    connect(own, &QPushButton::clicked, this, &DashboardPage::startWithOwnRecords);
    buttons->addWidget(own);
    auto* sample = iconTextButton(QStringLiteral("auto_awesome"), Role::primary, shown(m_c, "Try with sample data"));
    sample->setObjectName(QStringLiteral("trySample"));
    sample->setProperty("kind", "outlined");
    // Queued: loading rebuilds this page, and with it the button, while it runs.
    connect(sample, &QPushButton::clicked, this,
            [this] { QTimer::singleShot(0, this, &DashboardPage::trySampleData); });
    buttons->addWidget(sample);
    buttons->addStretch();
    column->addLayout(buttons);
    return welcome;
}

QWidget* DashboardPage::buildActions() {
    auto* buttons = new QWidget;
    buttons->setObjectName(QStringLiteral("appActions"));
    auto* flow = new FlowLayout(buttons, 10, 10);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const AppAction& action : m_c.definition().appActions) {
        auto* button = iconTextButton(qs(action.icon), Role::onPrimary, shown(m_c, action.label));
        button->setObjectName(QStringLiteral("appAction-") + qs(action.id));
        button->setProperty("kind", "filled");
        // Queued: the action rebuilds this page, and with it the button, while it runs.
        connect(button, &QPushButton::clicked, this,
                [this, id = action.id] { QTimer::singleShot(0, this, [this, id] { runAppAction(id); }); });
        flow->addWidget(button);
    }
    return buttons;
}

void DashboardPage::buildCards(QWidget* body) {
    const RecordStore& store = m_c.store();
    const MoneyFormat money = m_c.moneyFormat();
    auto* grid = new QWidget(body);
    grid->setObjectName(QStringLiteral("cards"));
    m_grid = new QGridLayout(grid);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(kCardGap);
    // A label takes at most two lines; measured once on a polished probe rather than by polishing
    // each new label before it has its place.
    static const int twoLines = [] {
        QLabel probe;
        probe.ensurePolished();
        return 2 * probe.fontMetrics().lineSpacing() + 1;
    }();
    for (const DashboardCard& def : m_c.definition().dashboardCards) {
        auto* card = new Card(grid);
        card->setObjectName(QStringLiteral("dashboardCard"));
        auto* inside = new QVBoxLayout(card);
        inside->setContentsMargins(16, 18, 16, 18);
        inside->setSpacing(14);
        QLabel* label = plainLabel(shown(m_c, def.label));
        label->setObjectName(QStringLiteral("label"));
        label->setWordWrap(true);
        label->setToolTip(label->text());
        label->setMaximumHeight(twoLines);
        inside->addWidget(label);
        std::optional<QColor> colour;
        // Without a colour of its own the value stays unset, and FittedValue takes the theme's
        // text colour when it paints.
        if (def.colour) colour = QColor::fromRgb(def.colour->rgb);
        // The figure is worked out here, once per rebuild; resizing only draws the same text at
        // another size.
        inside->addWidget(new FittedValue(qs(def.value(store, money)), colour, card));
        inside->addStretch();
        m_cards.push_back(card);
    }
    // Only after the loop: the number of columns depends on how many cards there are, and this is
    // what first puts them into the grid.
    placeCards();
    static_cast<QVBoxLayout*>(body->layout())->addWidget(grid);
}

// Lays the cards out row by row for the present width. Runs from buildCards() and on every resize,
// so it returns at once when the column count is unchanged.
void DashboardPage::placeCards() {
    if (!m_grid) return;
    const int columns = cardColumns(availableWidth(), static_cast<int>(m_cards.size()));
    if (columns == m_columns) return;
    // Taken out of the layout only; the cards stay children of the grid widget and go back in
    // below.
    for (QWidget* card : m_cards)
        m_grid->removeWidget(card);
    // Covers the old columns as well as the new. Going from 4 to 2, columns 0 and 1 get stretch 1
    // and columns 2 and 3 go back to 0; otherwise the empty ones would still claim half the width.
    for (int c = 0; c < std::max(columns, m_columns); ++c)
        m_grid->setColumnStretch(c, c < columns ? 1 : 0);
    // In three columns the card at index 5 lands in row 5 / 3 = 1, column 5 % 3 = 2.
    for (std::size_t i = 0; i < m_cards.size(); ++i)
        m_grid->addWidget(m_cards[i], static_cast<int>(i) / columns, static_cast<int>(i) % columns);
    m_columns = columns;
}

QWidget* DashboardPage::buildList(std::size_t index) {
    const DashboardList& def = m_c.definition().dashboardLists[index];
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("dashboardList"));
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 10, 0, 0); // a little more air above a list than between cards
    column->setSpacing(10);
    column->addWidget(sectionTitle(shown(m_c, def.title)));

    auto* card = new Card;
    auto* rows = new QVBoxLayout(card);
    // One pixel all round keeps the rows off the card's border.
    rows->setContentsMargins(1, 1, 1, 1);
    rows->setSpacing(0);
    // A list without a function is treated like one that found nothing and shows its empty text.
    // The record pointers are used only while the rows are built.
    const std::vector<const Record*> items = def.items ? def.items(m_c.store()) : std::vector<const Record*>{};
    if (items.empty()) {
        QLabel* empty = plainLabel(shown(m_c, def.emptyText));
        empty->setObjectName(QStringLiteral("empty"));
        empty->setContentsMargins(16, 16, 16, 16);
        rows->addWidget(empty);
    }
    // With 11 records, 8 get a row and the line below them says "and 3 more".
    const std::size_t shownRows = std::min<std::size_t>(items.size(), kListRows);
    for (std::size_t i = 0; i < shownRows; ++i) {
        const Record& record = *items[i];
        auto* row = new RecordRow(m_c, record);
        row->setObjectName(QStringLiteral("row"));
        row->setDividerAbove(i > 0);
        // The table and id are copied rather than the record held, as it may be gone from the
        // store by the time of the click. A click then does nothing, and neither does one for
        // which no page is made.
        connect(row, &RecordRow::clicked, this, [this, table = record.table, id = record.id] {
            if (!m_openDetail || !m_c.store().find(table, id)) return;
            if (Page* page = m_openDetail(navigator(), m_c, table, id)) navigator().pushPage(page);
        });
        rows->addWidget(row);
    }
    if (items.size() > kListRows) {
        QLabel* more =
            plainLabel(shown(m_c, "and {n} more", {{"n", std::to_string(items.size() - kListRows)}}), "muted");
        more->setObjectName(QStringLiteral("more"));
        more->setContentsMargins(16, 12, 16, 12);
        rows->addWidget(more);
    }
    column->addWidget(card);
    return holder;
}

void DashboardPage::resizeEvent(QResizeEvent* event) {
    Page::resizeEvent(event);
    // The page's width is new by now, which is what placeCards() measures.
    placeCards();
}

void DashboardPage::runAppAction(const std::string& actionId) {
    const auto& actions = m_c.definition().appActions;
    const auto action =
        std::find_if(actions.begin(), actions.end(), [&](const AppAction& a) { return a.id == actionId; });
    // The action is looked up by id when it runs, not when the button was made; an unknown id or
    // an action without a function is passed over.
    if (action == actions.end() || !action->run) return;
    // One at a time: a second press queued behind the first must not run on what it left behind.
    runPageAction(navigator(), m_c, this, m_actionRunning, [&](ScreenContext& screen) { action->run(&screen, m_c); });
}

void DashboardPage::trySampleData() {
    // Only from the welcome state: a second press queued behind the first must not load a second company.
    if (!holdsNoRecords(m_c)) return;
    addSampleDataWithUndo(navigator(), m_c, this);
}

void DashboardPage::startWithOwnRecords() {
    // The first table's list follows the dashboard in the navigation.
    if (m_selectSection) m_selectSection(1);
}

} // namespace tallivant::screens
