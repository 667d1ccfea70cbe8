#include "theme.h"

#include "packages/fonts.h"
#include "popups.h"
#include "script_fonts.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QProxyStyle>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOption>
#include <QTemporaryDir>
#include <QWidget>
#include <array>

namespace tallivant::screens {

namespace {

constexpr std::size_t kRoles = static_cast<std::size_t>(Role::brand) + 1;

struct Scheme {
    std::array<QRgb, kRoles> roles;
    std::array<QRgb, 4> status;
};

// The tonal scheme the standard Material 3 generator gives for the seed #099FD5 ("tonal spot"),
// fixed here so nothing is generated at run time. Where the brand gives a colour of its own it
// replaces the generated role: light error, onSurface, surface and onPrimary, dark error; the page
// behind everything is the brand's own background rather than the scheme's.
constexpr Scheme kLight{{
                            0x1C6586, // primary
                            0xFFFFFF, // onPrimary (brand)
                            0xC4E7FF, // primaryContainer
                            0x004C69, // onPrimaryContainer
                            0x4E616D, // secondary
                            0xFFFFFF, // onSecondary
                            0xD1E5F4, // secondaryContainer
                            0x364955, // onSecondaryContainer
                            0x605A7D, // tertiary
                            0xFFFFFF, // onTertiary
                            0xE6DEFF, // tertiaryContainer
                            0x484264, // onTertiaryContainer
                            0xB4382A, // error (brand)
                            0xFFFFFF, // onError
                            0xFFDAD6, // errorContainer
                            0x93000A, // onErrorContainer
                            0xFFFFFF, // surface (brand)
                            0x0D1D23, // onSurface (brand)
                            0xDCE3E9, // surfaceVariant
                            0x41484D, // onSurfaceVariant
                            0x71787D, // outline
                            0xC0C7CD, // outlineVariant
                            0x2C3134, // inverseSurface
                            0xEDF1F5, // inverseOnSurface
                            0x8FCEF3, // inversePrimary
                            0xFFFFFF, // surfaceContainerLowest
                            0xF0F4F8, // surfaceContainerLow
                            0xEAEEF2, // surfaceContainer
                            0xE5E8ED, // surfaceContainerHigh
                            0xDFE3E7, // surfaceContainerHighest
                            0xF4F9FB, // page
                            0x0681AE, // brand
                        },
                        {0x0F7A4D, 0xB4382A, 0x8A5A00, 0x06739B}};

constexpr Scheme kDark{{
                           0x8FCEF3, // primary
                           0x003549, // onPrimary
                           0x004C69, // primaryContainer
                           0xC4E7FF, // onPrimaryContainer
                           0xB5C9D7, // secondary
                           0x20333E, // onSecondary
                           0x364955, // secondaryContainer
                           0xD1E5F4, // onSecondaryContainer
                           0xCAC1E9, // tertiary
                           0x322C4C, // onTertiary
                           0x484264, // tertiaryContainer
                           0xE6DEFF, // onTertiaryContainer
                           0xE5806F, // error (brand)
                           0x690005, // onError
                           0x93000A, // errorContainer
                           0xFFDAD6, // onErrorContainer
                           0x0F1417, // surface
                           0xDFE3E7, // onSurface
                           0x41484D, // surfaceVariant
                           0xC0C7CD, // onSurfaceVariant
                           0x8B9297, // outline
                           0x41484D, // outlineVariant
                           0xDFE3E7, // inverseSurface
                           0x2C3134, // inverseOnSurface
                           0x1C6586, // inversePrimary
                           0x0A0F12, // surfaceContainerLowest
                           0x181C1F, // surfaceContainerLow
                           0x1C2023, // surfaceContainer
                           0x262B2E, // surfaceContainerHigh
                           0x313539, // surfaceContainerHighest
                           0x0B1418, // page
                           0x0681AE, // brand
                       },
                       {0x4ADE9A, 0xFF8A7A, 0xF2B84B, 0x5CC8F0}};

const Scheme& schemeOf(ThemeMode mode) {
    return mode == ThemeMode::dark ? kDark : kLight;
}

const Theme* g_current = nullptr;

// Draws the drop-down arrows of combo boxes and menus with the icon font, in the muted colour, so
// that they follow the theme like every other icon.
class ThemeStyle : public QProxyStyle {
public:
    ThemeStyle()
        : QProxyStyle(QStringLiteral("Fusion")) {}
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element == PE_IndicatorArrowDown) {
            const int size = std::min(24, std::min(option->rect.width(), option->rect.height()) + 8);
            QRect box(0, 0, size, size);
            box.moveCenter(option->rect.center());
            QFont font(iconFontFamily());
            font.setPixelSize(size);
            painter->save();
            painter->setFont(font);
            painter->setPen(theme().colour(Role::onSurfaceVariant));
            painter->drawText(box, Qt::AlignCenter, QStringLiteral("arrow_drop_down"));
            painter->restore();
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
    void polish(QWidget* widget) override {
        QProxyStyle::polish(widget);
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            alignToLayout(label);
            static auto* aligner = new LabelAligner; // lives as long as the program
            label->installEventFilter(aligner);
        }
        // Menus and drop-down lists open inside the window, not past its edge.
        if (qobject_cast<QMenu*>(widget) || widget->inherits("QComboBoxPrivateContainer")) {
            static auto* keeper = new PopupKeeper; // lives as long as the program
            widget->installEventFilter(keeper);
        }
    }

    // Qt aligns a label's text by the direction of the text itself, so a name, an amount or an
    // English word in a right-to-left window would stick to the left edge. A label aligned to the
    // start of its line follows the window's direction instead, also when that changes.
    static void alignToLayout(QLabel* label) {
        static const char* const kMarked = "alignedToLayout";
        const Qt::Alignment alignment = label->alignment();
        const bool leading =
            label->property(kMarked).toBool() ||
            (!(alignment & Qt::AlignAbsolute) && (alignment & Qt::AlignHorizontal_Mask) == Qt::AlignLeft);
        if (!leading) return;
        label->setProperty(kMarked, true);
        const Qt::Alignment side = label->layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
        label->setAlignment((alignment & Qt::AlignVertical_Mask) | Qt::AlignAbsolute | side);
    }

private:
    struct PopupKeeper : QObject {
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() != QEvent::Show) return false;
            auto* popup = qobject_cast<QWidget*>(watched);
            if (!popup || popup->windowType() != Qt::Popup || !popup->parentWidget()) return false;
            const QPoint at = insideWindow(popup->parentWidget(), popup->pos(), popup->size());
            if (at != popup->pos()) popup->move(at);
            return false;
        }
    };
    struct LabelAligner : QObject {
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::LayoutDirectionChange)
                if (auto* label = qobject_cast<QLabel*>(watched)) alignToLayout(label);
            return false;
        }
    };
};

// The drop-down arrow as an image file, since a style sheet takes arrows from files only; drawn
// from the icon font once per theme. It goes to the user's cache folder under a fixed name, so
// that a killed program leaves nothing behind to pile up; a temporary folder only when there is none.
QString arrowImage(const Theme& t) {
    const QString name =
        t.mode() == ThemeMode::dark ? QStringLiteral("arrow-dark.png") : QStringLiteral("arrow-light.png");
    static QHash<QString, QString> drawn;
    if (const auto found = drawn.constFind(name); found != drawn.constEnd()) return *found;
    QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    QFont font(iconFontFamily());
    font.setPixelSize(48);
    p.setFont(font);
    p.setPen(t.colour(Role::onSurfaceVariant));
    p.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("arrow_drop_down"));
    p.end();
    // Another running window may be reading the same file: it is replaced whole.
    const auto saved = [&](const QString& folder) {
        QSaveFile file(folder + QLatin1Char('/') + name);
        return QDir().mkpath(folder) && file.open(QIODevice::WriteOnly) && image.save(&file, "PNG") && file.commit();
    };
    QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (!folder.isEmpty()) folder += QStringLiteral("/quorbel/Holmcrest");
    if (folder.isEmpty() || !saved(folder)) {
        static QTemporaryDir fallback;
        folder = fallback.path();
        saved(folder);
    }
    return *drawn.insert(name, folder + QLatin1Char('/') + name);
}

QString css(const QColor& c) {
    if (c.alpha() == 255) return c.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
}

struct Families {
    QString ui;
    QString icons;
};

const Families& families() {
    static const Families f = [] {
        Families out;
        auto add = [](const char* path) {
            int id = QFontDatabase::addApplicationFont(QString::fromUtf8(path));
            const QStringList names = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
            return names.isEmpty() ? QString() : names.first();
        };
        out.ui = add(fonts::kPublicSansRegular);
        add(fonts::kPublicSansBold);
        out.icons = add(fonts::kMaterialIconsOutlined);
        if (out.ui.isEmpty()) out.ui = QStringLiteral("sans-serif");
        installScriptFallbacks(out.ui, QStringLiteral("en"));
        return out;
    }();
    return f;
}

} // namespace

const Theme& Theme::light() {
    static const Theme t(ThemeMode::light);
    return t;
}

const Theme& Theme::dark() {
    static const Theme t(ThemeMode::dark);
    return t;
}

QColor Theme::colour(Role role) const {
    return QColor::fromRgb(schemeOf(m_mode).roles[static_cast<std::size_t>(role)]);
}

QColor Theme::status(Status s) const {
    return QColor::fromRgb(schemeOf(m_mode).status[static_cast<std::size_t>(s)]);
}

QPalette Theme::palette() const {
    QPalette p;
    auto set = [&](QPalette::ColorRole r, Role role) { p.setColor(r, colour(role)); };
    set(QPalette::Window, Role::page);
    set(QPalette::WindowText, Role::onSurface);
    set(QPalette::Base, Role::surface);
    set(QPalette::AlternateBase, Role::surfaceContainerLow);
    set(QPalette::Text, Role::onSurface);
    set(QPalette::Button, Role::surface);
    set(QPalette::ButtonText, Role::primary);
    set(QPalette::Highlight, Role::primary);
    set(QPalette::HighlightedText, Role::onPrimary);
    set(QPalette::ToolTipBase, Role::inverseSurface);
    set(QPalette::ToolTipText, Role::inverseOnSurface);
    set(QPalette::PlaceholderText, Role::onSurfaceVariant);
    set(QPalette::Link, Role::primary);
    set(QPalette::Light, Role::surfaceContainerLowest);
    set(QPalette::Midlight, Role::surfaceContainer);
    set(QPalette::Mid, Role::outlineVariant);
    set(QPalette::Dark, Role::outline);
    set(QPalette::Shadow, Role::outline);
    QColor muted = colour(Role::onSurfaceVariant);
    muted.setAlphaF(0.6f);
    for (QPalette::ColorRole r : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, r, muted);
    return p;
}

QString Theme::styleSheet() const {
    auto c = [&](Role r) { return css(colour(r)); };
    QString s;
    s += QStringLiteral("QWidget { font-family: \"%1\"; font-size: 14px; color: %2; }\n")
             .arg(families().ui, c(Role::onSurface));
    s += QStringLiteral("QToolTip { background: %1; color: %2; border: none; padding: 4px 8px; }\n")
             .arg(c(Role::inverseSurface), c(Role::inverseOnSurface));
    // Text boxes and drop-downs: outlined, radius 10, 56 px high like the toolkit's standard fields.
    s += QStringLiteral(
             "QLineEdit, QComboBox, QPlainTextEdit, QDateEdit, QSpinBox, QDoubleSpinBox {"
             " background: %1; color: %2; border: 1px solid %3; border-radius: 10px; padding: 0 12px;"
             " min-height: 54px; font-size: 16px; selection-background-color: %4; selection-color: %5; }\n"
             "QPlainTextEdit { padding: 8px 12px; }\n"
             "QLineEdit:focus, QComboBox:focus, QPlainTextEdit:focus, QDateEdit:focus { border: 2px solid %6; }\n"
             "QLineEdit[error=\"true\"], QComboBox[error=\"true\"], QPlainTextEdit[error=\"true\"],"
             " QDateEdit[error=\"true\"] { border: 1px solid %7; }\n"
             "QLineEdit:disabled, QComboBox:disabled { color: %8; }\n"
             "QComboBox::drop-down { border: none; background: transparent; width: 40px; }\n"
             "QComboBox::down-arrow { image: url(%12); width: 24px; height: 24px; }\n"
             "QComboBox QAbstractItemView { background: %1; color: %2; border: 1px solid %9;"
             " selection-background-color: %10; selection-color: %11; outline: 0; padding: 4px; }\n")
             .arg(c(Role::surface), c(Role::onSurface), c(Role::outline), c(Role::primaryContainer),
                  c(Role::onPrimaryContainer), c(Role::primary), c(Role::error), c(Role::onSurfaceVariant),
                  c(Role::outlineVariant))
             .arg(c(Role::secondaryContainer), c(Role::onSecondaryContainer), arrowImage(*this));
    // Buttons: at least 48 x 48, radius 10, semi-bold text.
    s += QStringLiteral(
             "QPushButton { min-height: 48px; min-width: 48px; border-radius: 10px; font-weight: 600;"
             " padding: 0 24px; background: transparent; color: %1; border: 1px solid %2; }\n"
             "QPushButton:hover { background: %3; }\n"
             "QPushButton:disabled { color: %4; border-color: %5; }\n"
             "QPushButton[kind=\"filled\"] { background: %1; color: %6; border: none; }\n"
             "QPushButton[kind=\"filled\"]:hover { background: %7; }\n"
             "QPushButton[kind=\"filled\"]:disabled { background: %5; color: %4; }\n"
             "QPushButton[kind=\"text\"] { border: none; min-height: 40px; padding: 0 12px; }\n"
             // The system print dialog lays its buttons out for the platform's narrower ones.
             "QPrintDialog { min-width: 560px; }\n"
             "QPrintDialog QPushButton { padding: 0 12px; }\n"
             "QToolButton[kind=\"icon\"] { border: none; border-radius: 24px; min-width: 48px; min-height: 48px;"
             " background: transparent; }\n"
             "QToolButton[kind=\"icon\"]:hover, QToolButton[kind=\"icon\"]:focus { background: %3; }\n"
             "QToolButton::menu-indicator { image: none; width: 0; }\n")
             .arg(c(Role::primary), c(Role::outline), css(withAlpha(colour(Role::primary), 0.08)),
                  c(Role::onSurfaceVariant), c(Role::outlineVariant), c(Role::onPrimary),
                  css(colour(Role::primary).lighter(110)));
    s += QStringLiteral("QLabel[role=\"muted\"] { color: %1; }\n"
                        "QLabel[role=\"caption\"] { color: %1; font-size: 12px; }\n"
                        "QLabel[role=\"title\"] { font-size: 22px; }\n"
                        "QLabel[role=\"section\"] { font-size: 16px; font-weight: 700; }\n"
                        "QLabel[role=\"strong\"] { font-weight: 700; }\n"
                        "QLabel[role=\"error\"] { color: %2; font-size: 12px; }\n")
             .arg(c(Role::onSurfaceVariant), c(Role::error));
    s += QStringLiteral(
             "QMenu { background: %1; color: %2; border: 1px solid %3; border-radius: 4px; padding: 8px 0; }\n"
             "QMenu::item { padding: 12px 24px 12px 16px; }\n"
             "QMenu::item:selected { background: %4; }\n"
             "QScrollArea, QScrollArea > QWidget > QWidget#scrollBody { background: transparent; border: none; }\n"
             "QScrollBar:vertical { background: transparent; width: 10px; margin: 0; }\n"
             "QScrollBar::handle:vertical { background: %5; border-radius: 4px; min-height: 32px; margin: 1px; }\n"
             "QScrollBar:horizontal { background: transparent; height: 10px; margin: 0; }\n"
             "QScrollBar::handle:horizontal { background: %5; border-radius: 4px; min-width: 32px; margin: 1px; }\n"
             "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }\n"
             "QScrollBar::add-page, QScrollBar::sub-page { background: none; }\n"
             "QDialog { background: %6; }\n")
             .arg(c(Role::surfaceContainer), c(Role::onSurface), c(Role::outlineVariant),
                  c(Role::surfaceContainerHighest), c(Role::outlineVariant), c(Role::surfaceContainerHigh));
    // The calendar of the date boxes: the surface of a menu, a header in the same colours, month
    // and year as outlined buttons so that they read as pickers, the chosen day in the brand colour.
    s += QStringLiteral(
             "QCalendarWidget { background: %1; border: 1px solid %2; border-radius: 8px; }\n"
             "QCalendarWidget QWidget#qt_calendar_navigationbar { background: %1; padding: 8px 8px 0 8px; }\n"
             "QCalendarWidget QToolButton { color: %3; background: transparent; border: none; border-radius: 8px;"
             " font-size: 14px; font-weight: 600; padding: 4px 8px; min-height: 32px; }\n"
             "QCalendarWidget QToolButton:hover { background: %4; }\n"
             "QCalendarWidget QToolButton:focus { border: 2px solid %5; }\n"
             "QCalendarWidget QToolButton#qt_calendar_monthbutton, QCalendarWidget QToolButton#qt_calendar_yearbutton"
             " { border: 1px solid %2; padding: 4px 4px 4px 12px; }\n"
             "QCalendarWidget QSpinBox { min-height: 32px; font-size: 14px; padding: 0 4px; border-radius: 8px;"
             " background: %1; color: %3; }\n"
             "QCalendarWidget QAbstractItemView { background: %1; color: %3; selection-background-color: %5;"
             " selection-color: %6; outline: 0; font-size: 14px; }\n"
             "QCalendarWidget QAbstractItemView:disabled { color: %7; }\n")
             .arg(c(Role::surfaceContainer), c(Role::outlineVariant), c(Role::onSurface),
                  css(withAlpha(colour(Role::primary), 0.08)), c(Role::primary), c(Role::onPrimary),
                  css(withAlpha(colour(Role::onSurface), 0.38)));
    // A clear mark on whatever has the keyboard's focus, in both themes: a 2-pixel ring in the
    // text colour, which stands out on the page and on a filled button alike.
    s += QStringLiteral(
             "QPushButton:focus { border: 2px solid %1; }\n"
             "QPushButton[kind=\"filled\"]:focus { border: 2px solid %1; }\n"
             "QToolButton:focus { border: 2px solid %1; border-radius: 10px; }\n"
             "QToolButton[kind=\"icon\"]:focus { border: 2px solid %1; border-radius: 24px; }\n"
             "QCheckBox:focus, QRadioButton:focus { outline: none; border: 2px solid %1; border-radius: 6px; }\n"
             "QListView:focus, QTableView:focus, QTreeView:focus { outline: 0; }\n"
             "QMenu { border-radius: 8px; }\n"
             "QDialog[look=\"card\"] { border: 1px solid %2; border-radius: 16px; }\n"
             "QComboBox QAbstractItemView { border-radius: 8px; }\n")
             .arg(c(Role::onSurface), c(Role::outlineVariant));
    return s;
}

const Theme& theme() {
    return g_current ? *g_current : Theme::light();
}

void applyTheme(ThemeMode mode) {
    const Theme& t = Theme::of(mode);
    g_current = &t;
    QFont font(uiFontFamily());
    font.setPixelSize(14);
    QApplication::setFont(font);
    if (!dynamic_cast<ThemeStyle*>(QApplication::style())) QApplication::setStyle(new ThemeStyle);
    QApplication::setPalette(t.palette());
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) app->setStyleSheet(t.styleSheet());
}

QString uiFontFamily() {
    return families().ui;
}
QString iconFontFamily() {
    return families().icons;
}

void repolish(QWidget* widget) {
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

QColor withAlpha(QColor colour, double opacity) {
    colour.setAlphaF(static_cast<float>(opacity));
    return colour;
}

} // namespace tallivant::screens
