/*
 * Feeds a list view with the records of one table that pass a search and a filter. refresh() walks
 * the store and keeps only the ids of the matches; the texts of a row are made when it is first
 * asked for and kept in m_rows. For searching, each record's texts are joined in lower case,
 * either piece by piece from the m_idle timer or at once when a search comes sooner. Those texts
 * are found by the record's position in the store, so a change of the data must reach refresh()
 * with dataChanged set before the next search.
 */
#include "record_list_model.h"

#include "core/controller.h"
#include "theme.h"

#include <QPainter>

namespace tallivant::screens {

namespace {

// Joins the texts one record is searched by; a search text holding it is matched part by part.
constexpr QChar kSeparator(0x1F);

// The result points into the table's own fields, so the table must outlive the model. Null, when
// there is no choice field, makes refresh() ignore the filter.
const FieldDef* firstChoiceField(const TableDef& table) {
    for (const FieldDef& f : table.fields)
        if (f.type == FieldType::choice) return &f;
    return nullptr;
}

} // namespace

RecordListModel::RecordListModel(const AppController& controller, const TableDef& table, QObject* parent)
    : QAbstractListModel(parent)
    , m_controller(controller)
    , m_table(table)
    , m_filterField(firstChoiceField(table)) {
    m_idle.setSingleShot(true);
    // With an interval of 0 the timer fires once the event loop has dealt with what is waiting.
    m_idle.setInterval(0);
    connect(&m_idle, &QTimer::timeout, this, &RecordListModel::buildSomeSearchTexts);
}

// Asks the store rather than m_ids, so an empty table can be told from a search without hits.
bool RecordListModel::tableHasRecords() const {
    return !m_controller.store().table(m_table.key).empty();
}

void RecordListModel::buildSearchTexts(std::size_t count) const {
    const RecordStore& store = m_controller.store();
    // Only a fresh start records the order of the ids; later calls go on at m_searchTexts.size().
    if (m_searchOrder.empty() && m_searchTexts.empty()) {
        const RecordTable& records = store.table(m_table.key);
        m_searchOrder.reserve(records.size());
        for (const Record& r : records)
            m_searchOrder.push_back(r.id);
        m_searchTexts.reserve(records.size());
    }
    for (std::size_t n = 0; n < count && m_searchTexts.size() < m_searchOrder.size(); ++n) {
        const Record* r = store.find(m_table.key, m_searchOrder[m_searchTexts.size()]);
        QString text;
        if (r) {
            text = QString::fromStdString(m_controller.recordTitle(r));
            for (const FieldDef& f : m_table.fields) {
                text += kSeparator;
                text += QString::fromStdString(m_controller.displayValue(*r, f.key));
            }
            // The record number is shown on every row, and a clerk with a slip in hand searches by it.
            if (m_table.numberPrefix) {
                text += kSeparator;
                text += QString::fromStdString(r->text("number"));
            }
        }
        // A record no longer found still adds an empty text, or all later positions would shift.
        m_searchTexts.push_back(text.toLower());
    }
    m_searchTextsValid = m_searchTexts.size() == m_searchOrder.size();
}

void RecordListModel::buildSomeSearchTexts() {
    // Small pieces keep the window responsive while the texts are gathered.
    constexpr std::size_t kPiece = 2000;
    // With 5000 records the passes end at 2000, 4000 and 5000 texts; the third one completes them
    // and the timer is not started again.
    buildSearchTexts(kPiece);
    if (!m_searchTextsValid) m_idle.start();
}

// The needle must be in lower case already, and the text at storeIndex must have been built.
bool RecordListModel::matches(const Record& record, std::size_t storeIndex, const QString& needle) const {
    // The separator stops matches across two parts: the title "ab" followed by the value "cd" is
    // not found by "bc".
    if (!needle.contains(kSeparator)) return m_searchTexts[storeIndex].contains(needle);
    if (QString::fromStdString(m_controller.recordTitle(&record)).toLower().contains(needle)) return true;
    for (const FieldDef& f : m_table.fields)
        if (QString::fromStdString(m_controller.displayValue(record, f.key)).toLower().contains(needle)) return true;
    return m_table.numberPrefix && QString::fromStdString(record.text("number")).toLower().contains(needle);
}

void RecordListModel::refresh(const QString& search, const QString& filter, bool dataChanged) {
    beginResetModel();
    if (dataChanged) {
        m_searchTextsValid = false;
        m_searchTexts.clear();
        m_searchOrder.clear();
        // If the search below builds the texts first, this run finds nothing left to do.
        m_idle.start();
    }
    // The kept texts are filed by row number, and a row may now stand for another record.
    m_rows.clear();
    m_ids.clear();
    const RecordTable& records = m_controller.store().table(m_table.key);
    const QString needle = search.toLower();
    const std::string wanted = filter.toStdString();
    const bool filtering = !filter.isEmpty() && m_filterField;
    if (!needle.isEmpty() && !m_searchTextsValid) buildSearchTexts();
    std::size_t index = 0;
    for (const Record& r : records) {
        // Counted before a record can be skipped: when the filter drops the first two, the third
        // must still look up text 2.
        const std::size_t at = index++;
        if (filtering && entryText(r.values, m_filterField->key) != wanted) continue;
        if (!needle.isEmpty() && !matches(r, at, needle)) continue;
        m_ids.push_back(r.id);
    }
    // Reversed only at the end, because matching needs the store's order.
    if (m_table.newestFirst) std::reverse(m_ids.begin(), m_ids.end());
    endResetModel();
}

int RecordListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_ids.size());
}

// Use the returned reference before the next call: a full cache is emptied whole, as it is by
// refresh().
const RecordRowText& RecordListModel::rowText(int row) const {
    if (auto kept = m_rows.find(row); kept != m_rows.end()) return kept->second;
    if (m_rows.size() >= kKeptRows) m_rows.clear();
    RecordRowText& text = m_rows[row];
    if (const Record* r = m_controller.store().find(m_table.key, recordId(row)))
        text = recordRowText(m_controller, m_table, *r);
    return text;
}

QVariant RecordListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return rowText(index.row()).title;
    case IdRole:
        return QString::fromStdString(recordId(index.row()));
    case SubtitleRole:
        return rowText(index.row()).subtitle;
    case BadgeRole:
        return rowText(index.row()).badge;
    default:
        return {};
    }
}

void RecordRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The cast requires the view to use this model directly, without a proxy model in between.
    const auto* model = static_cast<const RecordListModel*>(index.model());
    paintRecordRowItem(*painter, option, model->rowText(index.row()), index.row());
}

// Every row has the same height, so measuring the list builds no row texts.
QSize RecordRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {320, kRecordRowHeight};
}

} // namespace tallivant::screens
