/*
 * Lists records by id in a view as tall as all its rows, so that the page around it does the
 * scrolling. The view owns a model over the ids; its delegate asks that model for a row's texts,
 * which are looked up in the store on first use and then kept. A click or an activation ends in
 * activate(), which emits the table and the record's id.
 */
#include "child_list.h"

#include "core/controller.h"
#include "theme.h"
#include "ui_text.h"

#include <QPainter>
#include <QStyledItemDelegate>

namespace tallivant::screens {

namespace {

class ChildRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The cast holds only while the view shows a ChildRowsModel directly; a proxy model in
        // between would break it.
        const auto* model = static_cast<const ChildRowsModel*>(index.model());
        paintRecordRowItem(*painter, option, model->rowText(index.row()), index.row());
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {320, kRecordRowHeight}; }
};

} // namespace

// The cache is sized from m_ids, as the parameter has been moved from by then; this needs m_ids
// declared before m_rows.
ChildRowsModel::ChildRowsModel(const AppController& controller, const TableDef& table, std::vector<std::string> ids,
                               QObject* parent)
    : QAbstractListModel(parent)
    , m_c(controller)
    , m_table(table)
    , m_ids(std::move(ids))
    , m_rows(m_ids.size()) {}

int ChildRowsModel::rowCount(const QModelIndex& parent) const {
    // A flat list: rows have no children of their own.
    return parent.isValid() ? 0 : static_cast<int>(m_ids.size());
}

const RecordRowText& ChildRowsModel::rowText(int row) const {
    auto& cached = m_rows[static_cast<std::size_t>(row)];
    if (!cached) {
        const Record* r = m_c.store().find(m_table.key, m_ids[static_cast<std::size_t>(row)]);
        // An id the store no longer holds gives empty texts. These are kept too, and a kept row is
        // not read again, so a changed record shows only in a new model.
        cached = r ? recordRowText(m_c, m_table, *r) : RecordRowText{};
    }
    return *cached;
}

QVariant ChildRowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return rowText(index.row()).title;
    if (role == Qt::ToolTipRole) return rowText(index.row()).subtitle;
    return {};
}

ChildListView::ChildListView(const AppController& controller, const TableDef& table, std::vector<std::string> ids,
                             QWidget* parent)
    : QListView(parent)
    , m_model(new ChildRowsModel(controller, table, std::move(ids), this))
    , m_table(qs(table.key)) {
    setModel(m_model);
    setItemDelegate(new ChildRowDelegate(this));
    setFrameShape(QFrame::NoFrame);
    setUniformItemSizes(true);
    setMouseTracking(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    // Counted once, as the ids do not change after construction.
    setFixedHeight(m_model->rowCount() * kRecordRowHeight);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QListView::activated, this, [this](const QModelIndex& i) { activate(i.row()); });
    connect(this, &QListView::clicked, this, [this](const QModelIndex& i) { activate(i.row()); });
}

void ChildListView::activate(int row) {
    if (row < 0 || row >= m_model->rowCount()) return;
    Q_EMIT recordChosen(m_table, qs(m_model->recordId(row)));
}

} // namespace tallivant::screens
