/*
 * Handles the console, COM and the title bar on Windows. The process is prepared before the window
 * exists and finished after it has gone; in between, a native event filter watches for colour
 * changes and sets the title bar again from the system's preference.
 */
#include "host.h"
#include "platform/system_theme.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QWidget>

#ifdef _WIN32
#include <cstdio>
#include <dwmapi.h>
#include <io.h>
#include <ios>
#include <objbase.h>
#include <windows.h>

namespace tallivant::host {

namespace {

// DWMWA_USE_IMMERSIVE_DARK_MODE; older SDKs do not name it.
constexpr DWORD kImmersiveDarkMode = 20;

void applyTitleBar(HWND window) {
    const std::optional<bool> dark = systemPrefersDark();
    if (!dark) return; // unreadable: keep the system's default
    const BOOL on = *dark ? TRUE : FALSE;
    DwmSetWindowAttribute(window, kImmersiveDarkMode, &on, sizeof on);
}

// Points a standard stream at the console; when that fails, its descriptor follows standard output.
void reopen(FILE* stream, int descriptor) {
    FILE* reopened = nullptr;
    if (freopen_s(&reopened, "CONOUT$", "w", stream) != 0) _dup2(_fileno(stdout), descriptor);
}

class TitleBarFilter : public QAbstractNativeEventFilter {
public:
    explicit TitleBarFilter(HWND window)
        : m_window(window) {}
    // The setting change is matched by its name alone, whichever window received it; lParam can be
    // null there, so it is tested before the comparison.
    bool nativeEventFilter(const QByteArray&, void* message, qintptr*) override {
        const MSG* msg = static_cast<const MSG*>(message);
        if (msg->hwnd == m_window && msg->message == WM_DWMCOLORIZATIONCOLORCHANGED) applyTitleBar(m_window);
        if (msg->message == WM_SETTINGCHANGE && msg->lParam &&
            lstrcmpW(reinterpret_cast<LPCWSTR>(msg->lParam), L"ImmersiveColorSet") == 0)
            applyTitleBar(m_window);
        // False passes the message on, so Qt still handles it as usual.
        return false;
    }

private:
    HWND m_window;
};

} // namespace

void prepareProcess() {
    // A new console is made only when there is no parent console to attach to and a debugger is
    // present; only then are the streams reopened.
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent()) {
        if (AllocConsole()) {
            reopen(stdout, 1);
            reopen(stderr, 2);
            std::ios::sync_with_stdio();
        }
    }
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
}

void finishProcess() {
    CoUninitialize();
}

void followSystemTitleBar(QWidget& window) {
    const HWND handle = reinterpret_cast<HWND>(window.winId());
    applyTitleBar(handle);
    // The filter is installed once, on the first call, and keeps that window's handle.
    static TitleBarFilter* filter = nullptr;
    if (!filter) {
        filter = new TitleBarFilter(handle);
        QCoreApplication::instance()->installNativeEventFilter(filter);
    }
}

} // namespace tallivant::host
#endif
