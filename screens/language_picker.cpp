/*
 * Builds two controls for the same choice, a tool button with a menu and a drop-down, both filled
 * from the one list of languages. Each entry carries its language code, and choosing it passes
 * that code to the localization object. The switch goes through the event queue, so the control's
 * own signal has returned before the control may be destroyed. Both keep a reference to the
 * localization object, which must outlive them.
 */
#include "language_picker.h"

#include "top_bar.h"
#include "ui_text.h"

#include <QActionGroup>
#include <QComboBox>
#include <QMenu>
#include <QToolButton>

namespace tallivant::screens {

QToolButton* languageButton(l10n::Localization& localization, const AppController& controller, QWidget* parent) {
    QToolButton* button = iconButton(QStringLiteral("translate"), shown(controller, "Language"), parent);
    button->setObjectName(QStringLiteral("languageButton"));
    button->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(button);
    menu->setObjectName(QStringLiteral("languageMenu"));
    auto* group = new QActionGroup(menu);
    // Exclusive, so checking one language unchecks the one before.
    group->setExclusive(true);
    for (const l10n::LanguageInfo& language : l10n::kLanguages) {
        QAction* action = menu->addAction(qs(language.nativeName));
        action->setObjectName(QStringLiteral("language-") + qs(language.code));
        action->setCheckable(true);
        action->setChecked(language.code == localization.currentLanguage());
        action->setData(qs(language.code));
        group->addAction(action);
        // The handler runs later, so it captures its own copy of the code. With the button as
        // context, a queued call is dropped if the button is destroyed first.
        const std::string code(language.code);
        // Queued: switching rebuilds the top bar, which holds this menu.
        QObject::connect(
            action, &QAction::triggered, button, [&localization, code] { localization.setLanguage(code); },
            Qt::QueuedConnection);
    }
    button->setMenu(menu);
    // Read once, when the button is built: a start after that does not show it from here.
    button->setVisible(localization.started());
    return button;
}

QComboBox* languageDropDown(l10n::Localization& localization, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QStringLiteral("language"));
    for (const l10n::LanguageInfo& language : l10n::kLanguages) {
        combo->addItem(qs(language.nativeName), qs(language.code));
        // The entry just added is the last one, hence count() - 1. If no code matches, the first
        // entry stays selected.
        if (language.code == localization.currentLanguage()) combo->setCurrentIndex(combo->count() - 1);
    }
    // Queued: switching rebuilds the page that holds this drop-down.
    QObject::connect(
        combo, &QComboBox::activated, combo,
        [combo, &localization](int index) { localization.setLanguage(ss(combo->itemData(index).toString())); },
        Qt::QueuedConnection);
    return combo;
}

} // namespace tallivant::screens
