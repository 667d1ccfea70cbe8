#pragma once

#include "core/schema.h"

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <QStyleOptionViewItem>
#include <optional>

namespace tallivant {
class AppController;
}

namespace tallivant::screens {

// What one row of a record list shows, in the interface language.
struct RecordRowText {
    QString icon;     // the table's icon
    QString title;    // recordTitle
    QString subtitle; // the in-list fields and figures joined with " · "
    QString badge;    // the badge's translated text; empty for none
    QColor badgeColour;
};

RecordRowText recordRowText(const AppController& controller, const TableDef& table, const Record& record);

// Rows are one height, so a list of any length lays out without measuring its rows.
inline constexpr int kRecordRowHeight = 76;

// Paints a row into `rect`: the avatar, title, up to two lines of subtitle, and the badge chip or a
// chevron at the end. A divider at the top when `dividerAbove`.
void paintRecordRow(QPainter& painter, const QRect& rect, const RecordRowText& row, bool hovered, bool dividerAbove,
                    Qt::LayoutDirection direction);
// Paints row `row` of a list view of records: the row, with its hover and divider, and the
// keyboard-focus ring when it has the focus.
void paintRecordRowItem(QPainter& painter, const QStyleOptionViewItem& option, const RecordRowText& text, int row);

// One row as a widget, for the short lists of the dashboard and the detail pages. Long lists use
// RecordListModel with its painting delegate instead. Clicking opens whatever the owner connects.
class RecordRow : public QAbstractButton {
    Q_OBJECT
public:
    RecordRow(const AppController& controller, const Record& record, QWidget* parent = nullptr);
    const RecordRowText& row() const { return m_row; }
    QString recordId() const { return m_id; }
    void setDividerAbove(bool on);
    QSize sizeHint() const override { return {320, kRecordRowHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    RecordRowText m_row;
    QString m_id;
    bool m_dividerAbove = false;
};

} // namespace tallivant::screens
