#pragma once

#include "screens/page.h"

#include <QString>
#include <QWidget>

namespace tallivant::bench {

// Holds the pushed pages in a 1280 x 720 window, as the shell does, and keeps the last message.
class WindowNavigator : public screens::Navigator {
public:
    WindowNavigator();
    void pushPage(screens::Page* page) override;
    void closePage(screens::Page* page) override;
    void showMessage(const QString& text) override { m_message = text; }
    screens::Page* top() const { return m_top; }
    const QString& lastMessage() const { return m_message; }

private:
    QWidget m_window;
    screens::Page* m_top = nullptr;
    QString m_message;
};

// The main of a benchmark that drives the window's screens: a QApplication on the offscreen
// platform (unless another is named) with the light theme, then every benchmark of the program.
int runScreenBenchmarks(int argc, char** argv);

} // namespace tallivant::bench
