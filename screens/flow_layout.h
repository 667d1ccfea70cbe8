/*
 * A Qt layout whose height follows from its width. Measuring and placing share arrange, so the
 * height reported for a width matches the rows that setGeometry then produces at that width.
 */
#pragma once

#include <QLayout>
#include <QList>

namespace tallivant::screens {

// Lays its items out left to right and wraps onto further lines when they do not fit.
class FlowLayout : public QLayout {
public:
    explicit FlowLayout(QWidget* parent = nullptr, int hSpacing = 10, int vSpacing = 10);
    ~FlowLayout() override;
    FlowLayout(const FlowLayout&) = delete;
    FlowLayout& operator=(const FlowLayout&) = delete;

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(m_items.size()); }
    // An index out of range gives null, which is how Qt's loops over a layout find its end.
    QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    // The height can be zero because arrange reads only the position and width of the rectangle.
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    QSize minimumSize() const override;
    QSize sizeHint() const override { return minimumSize(); }
    void setGeometry(const QRect& rect) override;

private:
    QList<QLayoutItem*> m_items;
    int m_hSpacing;
    int m_vSpacing;

    int arrange(const QRect& rect, bool apply) const;
};

} // namespace tallivant::screens
