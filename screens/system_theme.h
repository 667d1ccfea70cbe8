#pragma once

#include "theme.h"

#include <QObject>
#include <functional>
#include <optional>

namespace tallivant::screens {

// Follows the system's light or dark setting: asks when made and again on refresh() or when the
// desktop portal announces a change, and emits changed() when the answer differs. Light when no
// one answers.
class SystemTheme : public QObject {
    Q_OBJECT
public:
    // `osSetting` reads the OS's own setting (Windows); the desktop portal is asked when it gives
    // nothing.
    explicit SystemTheme(std::function<std::optional<bool>()> osSetting = {}, QObject* parent = nullptr);
    ThemeMode mode() const { return m_mode; }
    // Asks again; the host calls it when the OS announces that the colours changed.
    void refresh();

Q_SIGNALS:
    void changed(tallivant::screens::ThemeMode mode);

private:
    void setMode(ThemeMode mode);
    std::function<std::optional<bool>()> m_osSetting;
    ThemeMode m_mode = ThemeMode::light;
    QObject* m_portal = nullptr;
};

} // namespace tallivant::screens
