#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QSpacerItem;
class QToolButton;

namespace tallivant::screens {

// A top bar, 64 px high on the page background, without elevation. The home screen's bar holds the
// app tile and name; a page's bar holds a back button and the page's title. Actions (buttons) sit at
// the end.
class TopBar : public QWidget {
    Q_OBJECT
public:
    explicit TopBar(QWidget* parent = nullptr);

    // A round icon button at the start ("menu" for the drawer, "arrow_back" on pages); null hides it.
    QToolButton* setLeadingIcon(const QString& iconName, const QString& toolTip);
    QToolButton* leadingButton() const { return m_leading; }
    // A page's title (22 px, cut with an ellipsis).
    void setTitle(const QString& title);
    QString title() const;
    // Replaces the title with a widget of its own (the home screen's app tile and name).
    void setTitleWidget(QWidget* widget);
    // Adds a widget at the end; the bar takes it.
    void addAction(QWidget* widget);
    void clearActions();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();
    QString m_fullTitle;
    QHBoxLayout* m_layout;
    QToolButton* m_leading = nullptr;
    QSpacerItem* m_leadingGap;
    QLabel* m_title;
    QWidget* m_titleWidget = nullptr;
    QHBoxLayout* m_actions;
};

// An icon-only round button (48 x 48) with a tooltip, for bars and toolbars.
QToolButton* iconButton(const QString& iconName, const QString& toolTip, QWidget* parent = nullptr);

} // namespace tallivant::screens
