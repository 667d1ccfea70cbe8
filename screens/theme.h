#pragma once

// The window's look: one light and one dark theme, each a QPalette plus one generated style sheet,
// and the colour roles that custom-painted widgets ask for.
//
// How pages use it:
// - Never write a colour literal. Painting code asks `theme().colour(Role::onSurfaceVariant)` or
//   `theme().status(Status::danger)`; style sheets of the application already cover the standard
//   widgets, so most pages only pick a variant through a dynamic property:
//     QPushButton  setProperty("kind", "filled" | "outlined" | "text")   (default: outlined)
//     QToolButton  setProperty("kind", "icon")                           (48 px round icon button)
//     QLabel       setProperty("role", "muted" | "title" | "section" | "strong" | "caption")
//     QLineEdit, QComboBox, QPlainTextEdit, QDateEdit  setProperty("error", true) for a red outline
//                  (call repolish(widget) after changing a property at run time)
// - Icons are words: icon("add", Role::onPrimary) (icons.h).
// - Shared widgets: Card, BadgeChip, Switch, Notice, EmptyState, MessageBar, TopBar (their headers).
// - The theme can change while the window is open (the system switched to dark): the shell then
//   rebuilds the pages, so pages read colours when they build or paint, and keep none.

#include <QColor>
#include <QPalette>
#include <QString>

class QWidget;

namespace tallivant::screens {

enum class ThemeMode { light, dark };

// Colour roles of the scheme (the Material 3 names) and the few the window adds.
enum class Role {
    primary,
    onPrimary,
    primaryContainer,
    onPrimaryContainer,
    secondary,
    onSecondary,
    secondaryContainer,
    onSecondaryContainer,
    tertiary,
    onTertiary,
    tertiaryContainer,
    onTertiaryContainer,
    error,
    onError,
    errorContainer,
    onErrorContainer,
    surface,
    onSurface,
    surfaceVariant,
    onSurfaceVariant,
    outline,
    outlineVariant,
    inverseSurface,
    inverseOnSurface,
    inversePrimary,
    surfaceContainerLowest,
    surfaceContainerLow,
    surfaceContainer,
    surfaceContainerHigh,
    surfaceContainerHighest,
    // The page behind cards and fields, and the top bars.
    page,
    // The app tile of the top bar.
    brand,
};

enum class Status { success, danger, warning, information };

class Theme {
public:
    static const Theme& light();
    static const Theme& dark();
    static const Theme& of(ThemeMode mode) { return mode == ThemeMode::dark ? dark() : light(); }

    ThemeMode mode() const { return m_mode; }
    QColor colour(Role role) const;
    QColor status(Status status) const;
    QPalette palette() const;
    QString styleSheet() const;

private:
    explicit Theme(ThemeMode mode)
        : m_mode(mode) {}
    ThemeMode m_mode;
};

// The theme in use (light until one is applied).
const Theme& theme();
// Sets the application's palette and style sheet. The fonts are registered on first use.
void applyTheme(ThemeMode mode);

// Registers PublicSans and the icon font with the application (once). The family names to use.
QString uiFontFamily();
QString iconFontFamily();

// Re-applies the style sheet to a widget whose dynamic property ("kind", "role", "error") changed.
void repolish(QWidget* widget);

// `colour` at the given opacity (0..1), for the tinted backgrounds and borders of chips and notices.
QColor withAlpha(QColor colour, double opacity);

} // namespace tallivant::screens
