#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace tallivant {
class AppController;
}

// The settings page scrolled to its sync section in each of the section's states, and the password
// dialog in both modes, `width` pixels wide. `localize` puts each controller into the language shown.
void renderSyncSection(int width, const std::function<void(tallivant::AppController&)>& localize,
                       const std::function<void(const QString& name, QWidget& shown)>& save);
