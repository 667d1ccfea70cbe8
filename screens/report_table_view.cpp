#include "report_table_view.h"

#include "card.h"
#include "theme.h"
#include "ui_text.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QSet>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <numeric>

namespace tallivant::screens {

namespace {

constexpr int kRowHeight = 44;
constexpr int kHeaderHeight = 48;
// Texts sit 16 px inside their column's edges. A cell's text keeps the style's 3 px focus margin on
// each side within its padding, so cells are padded by 3 px less than headers to line up with them.
constexpr int kTextInset = 16;
constexpr int kItemTextMargin = 3;
// How much wider than the sum of its character advances a shaped text may come out, at most
// (a rare widening kerning pair).
constexpr double kEstimateSlack = 1.02;

QString cellText(const AppController& c, const std::vector<Cell>& row, std::size_t column, bool money) {
    if (column >= row.size()) return {}; // a short row is padded with empty cells
    return qs(c.formatValue(row[column], money));
}

} // namespace

ReportTableModel::ReportTableModel(const AppController& controller, ReportTable table, QObject* parent)
    : QAbstractTableModel(parent)
    , m_table(std::move(table)) {
    const std::size_t columns = m_table.headers.size();
    for (const std::string& h : m_table.headers)
        m_headers << shown(controller, h);
    m_numeric.assign(columns, false);
    for (const auto& row : m_table.rows)
        for (std::size_t i = 0; i < columns && i < row.size(); ++i)
            if (isNumberCell(row[i])) m_numeric[i] = true;
    auto format = [&](const std::vector<Cell>& row) {
        QStringList out;
        for (std::size_t i = 0; i < columns; ++i)
            out << cellText(controller, row, i, m_table.moneyColumns.count(static_cast<int>(i)) > 0);
        m_text.push_back(out);
    };
    for (const auto& row : m_table.rows)
        format(row);
    if (m_table.totalsRow) format(*m_table.totalsRow);
}

int ReportTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_text.size());
}

int ReportTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_headers.size());
}

bool ReportTableModel::isTotalsRow(int row) const {
    return m_table.totalsRow && row == static_cast<int>(m_text.size()) - 1;
}

int ReportTableModel::contentWidth(int column, const QFont& font) const {
    QFont bold = font;
    bold.setBold(true);
    const QFontMetrics plain(font);
    const QFontMetrics strong(bold);
    int width = strong.horizontalAdvance(m_headers.value(column));
    // Shaping every cell of a long report takes most of the time its page needs to open. A shaped
    // text is hardly ever wider than the sum of its characters' advances (kerning, ligatures and
    // joined letters mostly narrow it), so texts are shaped widest estimate first, and once no
    // estimate left can beat the widest shaped text, the rest are not shaped at all.
    const QFontMetricsF plainF(font);
    const QFontMetricsF strongF(bold);
    std::vector<double> plainAdvance(0x10000, -1);
    std::vector<double> strongAdvance(0x10000, -1);
    auto estimate = [&](const QString& text, bool isBold) {
        std::vector<double>& cache = isBold ? strongAdvance : plainAdvance;
        double sum = 0;
        for (QChar ch : text) {
            double& advance = cache[ch.unicode()];
            if (advance < 0) advance = (isBold ? strongF : plainF).horizontalAdvance(ch);
            sum += advance;
        }
        return sum;
    };
    const std::size_t col = static_cast<std::size_t>(column);
    std::vector<std::pair<double, std::size_t>> byEstimate;
    byEstimate.reserve(m_text.size());
    for (std::size_t row = 0; row < m_text.size(); ++row)
        byEstimate.emplace_back(estimate(m_text[row].at(col), isTotalsRow(static_cast<int>(row))), row);
    std::sort(byEstimate.begin(), byEstimate.end(), std::greater<>());
    QSet<QString> shaped; // many cells repeat ("0", "Rs 0", a department)
    for (const auto& [guess, row] : byEstimate) {
        if (guess * kEstimateSlack < width) break;
        const bool isBold = isTotalsRow(static_cast<int>(row));
        const QString& text = m_text[row].at(col);
        if (!isBold) {
            if (shaped.contains(text)) continue;
            shaped.insert(text);
        }
        width = std::max(width, (isBold ? strong : plain).horizontalAdvance(text));
    }
    return width;
}

QVariant ReportTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    switch (role) {
    case Qt::DisplayRole:
        return isolatedValue(m_text[static_cast<std::size_t>(index.row())].value(index.column()));
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::AlignVCenter |
                                   (isNumericColumn(index.column()) ? Qt::AlignRight : Qt::AlignLeft));
    case Qt::FontRole:
        if (isTotalsRow(index.row())) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    default:
        return {};
    }
}

QVariant ReportTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::DisplayRole) return m_headers.value(section);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignVCenter | (isNumericColumn(section) ? Qt::AlignRight : Qt::AlignLeft));
    if (role == Qt::FontRole) {
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    return {};
}

// The columns kept in place: a second view of the same model beside the scrolling one. Its rows
// end where the other's scroll bar begins, so that the two stay level.
class ReportTableView::FrozenColumns : public QTableView {
public:
    using QTableView::QTableView;
    void setBottomMargin(int margin) { setViewportMargins(0, 0, 0, margin); }
};

namespace {

// The card's top and bottom margins together.
constexpr int kCardMarginsHeight = 6;
// How many leading columns stay in place: the code and the name.
constexpr int kFrozenColumns = 2;

void dressTable(QTableView* view, QAbstractItemModel* model) {
    view->setModel(model);
    view->setFrameShape(QFrame::NoFrame);
    view->setShowGrid(false);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setFocusPolicy(Qt::NoFocus);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->hide();
    view->verticalHeader()->setDefaultSectionSize(kRowHeight);
    view->horizontalHeader()->setFixedHeight(kHeaderHeight);
    view->horizontalHeader()->setHighlightSections(false);
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    const Theme& t = theme();
    view->setStyleSheet(QStringLiteral("QTableView { background: transparent; border: none; }"
                                       "QTableView::item { border-top: 1px solid %1; padding: 0 %3px; }"
                                       "QHeaderView { background: transparent; border: none; }"
                                       "QHeaderView::section { background: transparent; border: none;"
                                       " padding: 0 %4px; color: %2; }")
                            .arg(t.colour(Role::outlineVariant).name(), t.colour(Role::onSurface).name())
                            .arg(kTextInset - kItemTextMargin)
                            .arg(kTextInset));
}

} // namespace

ReportTableView::ReportTableView(const AppController& controller, const ReportTable& table, QWidget* parent,
                                 Height height)
    : QWidget(parent)
    , m_height(height) {
    setObjectName("reportTable");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    if (table.rows.empty()) {
        auto* empty = new QLabel(shown(controller, "Nothing to show yet."));
        empty->setObjectName("nothingYet");
        empty->setProperty("role", "muted");
        column->addWidget(empty);
        return;
    }
    auto* card = new Card;
    auto* inCard = new QHBoxLayout(card);
    // The rules between rows run to the card's border; the header and the last row keep clear of
    // its rounded corners.
    inCard->setContentsMargins(1, 2, 1, kCardMarginsHeight - 2);
    inCard->setSpacing(0);
    m_model = new ReportTableModel(controller, table, this);
    m_view = new QTableView;
    m_view->setObjectName("scrollingColumns");
    dressTable(m_view, m_model);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_view->setVerticalScrollBarPolicy(height == Height::fillSpace ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    const int columns = m_model->columnCount();
    if (columns > kFrozenColumns) {
        m_frozen = new FrozenColumns;
        m_frozen->setObjectName("frozenColumns");
        dressTable(m_frozen, m_model);
        m_frozen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_frozen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        for (int i = 0; i < columns; ++i) {
            if (i < kFrozenColumns)
                m_view->setColumnHidden(i, true);
            else
                m_frozen->setColumnHidden(i, true);
        }
        // Scrolling down either side scrolls both.
        connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, m_frozen->verticalScrollBar(),
                &QScrollBar::setValue);
        connect(m_frozen->verticalScrollBar(), &QScrollBar::valueChanged, m_view->verticalScrollBar(),
                &QScrollBar::setValue);
        inCard->addWidget(m_frozen);
    }
    // Measured from the texts, not by asking every cell for its size through the style sheet.
    for (int i = 0; i < columns; ++i)
        m_contentWidths.push_back(std::max(m_model->contentWidth(i, m_view->font()), 56) + 2 * kTextInset +
                                  2 * kItemTextMargin);
    m_view->viewport()->installEventFilter(this);
    inCard->addWidget(m_view, 1);
    column->addWidget(card);
    if (height == Height::fillSpace) setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    fitColumns();
}

QTableView* ReportTableView::frozenView() const {
    return m_frozen;
}

void ReportTableView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitColumns();
}

bool ReportTableView::eventFilter(QObject* watched, QEvent* event) {
    // This widget is resized before the layout passes the new width on to the table inside its card:
    // the columns are fitted again once the table itself has its width.
    if (m_view && watched == m_view->viewport() && event->type() == QEvent::Resize) fitColumns();
    return QWidget::eventFilter(watched, event);
}

// Columns take their content's width; spare width is shared out so the table fills its card.
void ReportTableView::fitColumns() {
    if (!m_view) return;
    const int columns = static_cast<int>(m_contentWidths.size());
    const int frozen = m_frozen ? kFrozenColumns : 0;
    // The card's inside, less its side margins.
    const int available = std::max(0, width() - 2);
    const int needed = std::accumulate(m_contentWidths.begin(), m_contentWidths.end(), 0);
    const int extra = needed < available && columns > 0 ? (available - needed) / columns : 0;
    int frozenWidth = 0;
    // What the even share leaves over goes to the last column, so the rules run to the card's edge.
    const int leftOver = extra > 0 ? available - needed - extra * columns : 0;
    for (int i = 0; i < columns; ++i) {
        const int w = m_contentWidths[static_cast<std::size_t>(i)] + extra + (i == columns - 1 ? leftOver : 0);
        m_view->setColumnWidth(i, w);
        if (m_frozen) m_frozen->setColumnWidth(i, w);
        if (i < frozen) frozenWidth += w;
    }
    if (m_frozen) m_frozen->setFixedWidth(frozenWidth);
    const bool sideways = needed > available;
    const int scrollBar = sideways ? m_view->horizontalScrollBar()->sizeHint().height() : 0;
    if (m_frozen) m_frozen->setBottomMargin(scrollBar);
    const int whole = kHeaderHeight + kRowHeight * m_model->rowCount() + scrollBar;
    if (m_height == Height::allRows) {
        // The whole table shows without scrolling down; only sideways it may scroll.
        m_view->setFixedHeight(whole);
        if (m_frozen) m_frozen->setFixedHeight(whole);
    } else {
        // As tall as the space given, never taller than every row, never shorter than a few rows.
        const int least = std::min(whole, kHeaderHeight + 4 * kRowHeight + scrollBar);
        for (QTableView* v : {static_cast<QTableView*>(m_view), static_cast<QTableView*>(m_frozen)}) {
            if (!v) continue;
            v->setMinimumHeight(least);
            v->setMaximumHeight(whole);
        }
        // The card ends with the last row; the page's spare height stays below it.
        setMaximumHeight(whole + kCardMarginsHeight);
    }
}

} // namespace tallivant::screens
