#pragma once

#include <QString>
#include <functional>

class QWidget;

// The settings page scrolled to its sync section in each of the section's states, and the password
// dialog in both modes, `width` pixels wide.
void renderSyncSection(int width, const std::function<void(const QString& name, QWidget& shown)>& save);
