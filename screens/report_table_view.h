#pragma once

#include "core/controller.h"
#include "core/report_table.h"

#include <QAbstractTableModel>
#include <QWidget>

class QTableView;

namespace tallivant::screens {

// A ReportTable as a table model: headers translated, cells as formatValue gives them, numeric
// columns right-aligned, the totals row last and in bold.
class ReportTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    ReportTableModel(const AppController& controller, ReportTable table, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    bool isNumericColumn(int column) const { return m_numeric.at(static_cast<std::size_t>(column)); }
    bool isTotalsRow(int row) const;
    // The widest text of the column, its header included, in the view's font.
    int contentWidth(int column, const QFont& font) const;

private:
    ReportTable m_table;
    std::vector<QStringList> m_text; // formatted once: rows, then the totals row
    QStringList m_headers;
    std::vector<bool> m_numeric;
};

// The on-screen view of a ReportTable: "Nothing to show yet." without rows, else a card with a
// table that scrolls sideways when it is wider than the page. The first two columns (code and name)
// stay in place while the others scroll, so a row can still be told apart at its far end.
class ReportTableView : public QWidget {
    Q_OBJECT
public:
    // How tall the table is: every row shown (inside a page that scrolls), or as tall as the space
    // it is given, scrolling down itself, so that its sideways scroll bar is always in sight.
    enum class Height { allRows, fillSpace };

    ReportTableView(const AppController& controller, const ReportTable& table, QWidget* parent = nullptr,
                    Height height = Height::allRows);
    // The part that scrolls: every column but the ones kept in place. Null when there are no rows.
    QTableView* view() const { return m_view; }
    // The columns kept in place; null when the table has too few columns to keep any.
    QTableView* frozenView() const;
    ReportTableModel* model() const { return m_model; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTableView* m_view = nullptr;
    class FrozenColumns;
    FrozenColumns* m_frozen = nullptr;
    ReportTableModel* m_model = nullptr;
    Height m_height = Height::allRows;
    std::vector<int> m_contentWidths;

    void fitColumns();
};

} // namespace tallivant::screens
