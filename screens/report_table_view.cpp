#include "report_table_view.h"

#include "card.h"
#include "theme.h"
#include "ui_text.h"

#include <QEvent>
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

ReportTableView::ReportTableView(const AppController& controller, const ReportTable& table, QWidget* parent)
    : QWidget(parent) {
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
    auto* inCard = new QVBoxLayout(card);
    // Inside the rounded border, so that the table's square corners do not cover it.
    inCard->setContentsMargins(4, 2, 4, 4);
    m_model = new ReportTableModel(controller, table, this);
    m_view = new QTableView;
    m_view->setModel(m_model);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setShowGrid(false);
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setFocusPolicy(Qt::NoFocus);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->verticalHeader()->hide();
    m_view->verticalHeader()->setDefaultSectionSize(kRowHeight);
    m_view->horizontalHeader()->setFixedHeight(kHeaderHeight);
    m_view->horizontalHeader()->setHighlightSections(false);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    const Theme& t = theme();
    m_view->setStyleSheet(QStringLiteral("QTableView { background: transparent; border: none; }"
                                         "QTableView::item { border-top: 1px solid %1; padding: 0 %3px; }"
                                         "QHeaderView { background: transparent; border: none; }"
                                         "QHeaderView::section { background: transparent; border: none;"
                                         " padding: 0 %4px; color: %2; }")
                              .arg(t.colour(Role::outlineVariant).name(), t.colour(Role::onSurface).name())
                              .arg(kTextInset - kItemTextMargin)
                              .arg(kTextInset));
    // Measured from the texts, not by asking every cell for its size through the style sheet.
    for (int i = 0; i < m_model->columnCount(); ++i)
        m_contentWidths.push_back(std::max(m_model->contentWidth(i, m_view->font()), 56) + 2 * kTextInset +
                                  2 * kItemTextMargin);
    m_view->setFixedHeight(kHeaderHeight + kRowHeight * m_model->rowCount());
    m_view->viewport()->installEventFilter(this);
    inCard->addWidget(m_view);
    column->addWidget(card);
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
    const int available = m_view->viewport()->width();
    const int needed = std::accumulate(m_contentWidths.begin(), m_contentWidths.end(), 0);
    const int columns = static_cast<int>(m_contentWidths.size());
    const int extra = needed < available && columns > 0 ? (available - needed) / columns : 0;
    for (int i = 0; i < columns; ++i)
        m_view->setColumnWidth(i, m_contentWidths[static_cast<std::size_t>(i)] + extra);
    // The whole table shows without scrolling down; only sideways it may scroll.
    const int scrollBar = needed > available ? m_view->horizontalScrollBar()->sizeHint().height() : 0;
    m_view->setFixedHeight(kHeaderHeight + kRowHeight * m_model->rowCount() + scrollBar);
}

} // namespace tallivant::screens
