#pragma once

#include "record_row.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <QTimer>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace tallivant {
class AppController;
}

namespace tallivant::screens {

// The records a list shows, as ids in display order. Row texts are made when a row is painted, so
// a list of tens of thousands of records costs one id per row until it is scrolled to.
class RecordListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { IdRole = Qt::UserRole + 1, SubtitleRole, BadgeRole };

    RecordListModel(const AppController& controller, const TableDef& table, QObject* parent = nullptr);

    // Works out the rows again from the store. `dataChanged` drops what was kept from the previous
    // data (the search texts); a keystroke passes false.
    void refresh(const QString& search, const QString& filter, bool dataChanged);
    // Whether the table has any record at all (to tell "No matches" from "No ... yet").
    bool tableHasRecords() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    const RecordRowText& rowText(int row) const;
    const std::string& recordId(int row) const { return m_ids[static_cast<std::size_t>(row)]; }

    // Whether every record's search texts are gathered (they are, a piece at a time, while the
    // window is idle, so that the first keystroke need not wait for them).
    bool searchReady() const { return m_searchTextsValid; }

private:
    // Each record's title and field display texts, lower-cased and joined, in store order: up to
    // `count` more of them, or all that are left.
    void buildSearchTexts(std::size_t count = SIZE_MAX) const;
    void buildSomeSearchTexts();
    bool matches(const Record& record, std::size_t storeIndex, const QString& needle) const;

    const AppController& m_controller;
    const TableDef& m_table;
    const FieldDef* m_filterField;
    std::vector<std::string> m_ids;
    mutable std::vector<QString> m_searchTexts;
    mutable std::vector<std::string> m_searchOrder; // the ids whose texts are gathered, in store order
    mutable bool m_searchTextsValid = false;
    QTimer m_idle;
    // The texts of the rows painted lately, by row; emptied when it holds kKeptRows. (Not QCache:
    // its node casts are undefined behaviour that the sanitizers stop on.)
    static constexpr std::size_t kKeptRows = 2000;
    mutable std::unordered_map<int, RecordRowText> m_rows;
};

// Paints RecordListModel rows with paintRecordRow.
class RecordRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace tallivant::screens
