#pragma once

#include "record_row.h"

#include <QAbstractListModel>
#include <QListView>
#include <optional>
#include <string>
#include <vector>

namespace tallivant::screens {

// The child records a detail page lists under a record, as ids; a row's texts are made when it is
// first painted, so an employee with years of attendance costs one id per day until scrolled to.
class ChildRowsModel : public QAbstractListModel {
    Q_OBJECT
public:
    ChildRowsModel(const AppController& controller, const TableDef& table, std::vector<std::string> ids,
                   QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    const RecordRowText& rowText(int row) const;
    const std::string& recordId(int row) const { return m_ids[static_cast<std::size_t>(row)]; }

private:
    const AppController& m_c;
    const TableDef& m_table;
    std::vector<std::string> m_ids;
    mutable std::vector<std::optional<RecordRowText>> m_rows;
};

// The rows, painted like the record lists' rows, at their full height: the page scrolls, not the list.
class ChildListView : public QListView {
    Q_OBJECT
public:
    ChildListView(const AppController& controller, const TableDef& table, std::vector<std::string> ids,
                  QWidget* parent = nullptr);
    ChildRowsModel* rows() const { return m_model; }
    // What choosing row `row` does (a click, or Enter on it).
    void activate(int row);

Q_SIGNALS:
    void recordChosen(const QString& table, const QString& id);

private:
    ChildRowsModel* m_model;
    QString m_table;
};

} // namespace tallivant::screens
