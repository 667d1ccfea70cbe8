/*
 * Works out whether the desktop is dark or light and announces changes. A refresh asks the
 * caller's function first and, in builds with D-Bus, the desktop portal if that gave nothing.
 * Portal signals skip the asking and bring the new value themselves. Both routes end in setMode(),
 * which alone writes the stored mode and emits changed().
 */
#include "system_theme.h"

#ifdef TALLIVANT_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#endif

namespace tallivant::screens {

#ifdef TALLIVANT_HAVE_DBUS
namespace {

constexpr auto kService = "org.freedesktop.portal.Desktop";
constexpr auto kPath = "/org/freedesktop/portal/desktop";
constexpr auto kInterface = "org.freedesktop.portal.Settings";
constexpr auto kNamespace = "org.freedesktop.appearance";
constexpr auto kKey = "color-scheme";
// A desktop without a portal must not hold up the first frame.
constexpr int kPortalTimeoutMs = 250;

// The portal's color-scheme: 1 prefers dark, 2 prefers light, 0 no preference.
std::optional<bool> darkFrom(const QVariant& value) {
    QVariant v = value;
    // A reply may hold a variant inside a variant, and toUInt() fails on a wrapped value, so every
    // layer is peeled off first.
    while (v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>())
        v = v.value<QDBusVariant>().variant();
    bool ok = false;
    const uint scheme = v.toUInt(&ok);
    if (!ok) return std::nullopt;
    // 0 and 2 both give false, a definite light; only a value that is no number gives nothing.
    return scheme == 1;
}

} // namespace

// Receives the portal's SettingChanged signal.
class PortalListener : public QObject {
    Q_OBJECT
public:
    explicit PortalListener(std::function<void(bool)> onChange, QObject* parent)
        : QObject(parent)
        , m_onChange(std::move(onChange)) {
        QDBusConnection::sessionBus().connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                                              SLOT(settingChanged(QString, QString, QDBusVariant)));
    }

    static std::optional<bool> ask() {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) return std::nullopt;
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
        call << QString::fromLatin1(kNamespace) << QString::fromLatin1(kKey);
        // Blocks the calling thread; a timeout comes back as an error message, so it ends as no
        // answer below.
        const QDBusMessage reply = bus.call(call, QDBus::Block, kPortalTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
        return darkFrom(reply.arguments().first());
    }

private Q_SLOTS:
    void settingChanged(const QString& ns, const QString& key, const QDBusVariant& value) {
        // The signal reports changes to other settings too.
        if (ns != QLatin1String(kNamespace) || key != QLatin1String(kKey)) return;
        m_onChange(darkFrom(value.variant()).value_or(false));
    }

private:
    std::function<void(bool)> m_onChange;
};
#endif

SystemTheme::SystemTheme(std::function<std::optional<bool>()> osSetting, QObject* parent)
    : QObject(parent)
    , m_osSetting(std::move(osSetting)) {
#ifdef TALLIVANT_HAVE_DBUS
    // Subscribed before the first question, so that a change in between is not missed.
    m_portal = new PortalListener([this](bool dark) { setMode(dark ? ThemeMode::dark : ThemeMode::light); }, this);
#endif
    refresh();
}

void SystemTheme::refresh() {
    std::optional<bool> dark = m_osSetting ? m_osSetting() : std::nullopt;
#ifdef TALLIVANT_HAVE_DBUS
    if (!dark) dark = PortalListener::ask();
#endif
    setMode(dark.value_or(false) ? ThemeMode::dark : ThemeMode::light);
}

void SystemTheme::setMode(ThemeMode mode) {
    // A first answer of light emits nothing, and a dark one is emitted before anyone can connect,
    // so a new owner must read mode().
    if (mode == m_mode) return;
    m_mode = mode;
    Q_EMIT changed(mode);
}

} // namespace tallivant::screens

#ifdef TALLIVANT_HAVE_DBUS
#include "system_theme.moc"
#endif
