#pragma once

#include "l10n/localization.h"

class QComboBox;
class QToolButton;
class QWidget;

namespace tallivant::screens {

// The top bar's language button: a translate icon whose menu lists every language by its own name,
// the current one checked. Choosing one switches the whole window and remembers the choice.
QToolButton* languageButton(l10n::Localization& localization, const AppController& controller,
                            QWidget* parent = nullptr);

// The same choice as a drop-down, the current language selected.
QComboBox* languageDropDown(l10n::Localization& localization, QWidget* parent = nullptr);

} // namespace tallivant::screens
