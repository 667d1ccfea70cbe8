#include "entry.h"
#include "host.h"

#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <string>
#include <vector>

#ifdef _WIN32
#include "platform/command_line.h"
#endif

namespace {

// The main window: its caption, place and size are the host's; everything inside is the app's.
constexpr int kLeft = 10;
constexpr int kTop = 10;
constexpr int kWidth = 1280;
constexpr int kHeight = 720;

} // namespace

int main(int argc, char** argv) {
    tallivant::host::prepareProcess();
    int status = 1;
    {
        QApplication application(argc, argv);
        // The arguments after the program's name, in UTF-8 whatever the system's encoding.
#ifdef _WIN32
        // From the wide command line, as the command-line tool reads them: each argument cut at
        // the command line's length limit, one that is not valid UTF-16 passed on empty.
        std::vector<std::string> utf8 = tallivant::commandLineArguments();
#else
        QStringList arguments = QCoreApplication::arguments();
        if (!arguments.isEmpty()) arguments.removeFirst();
        std::vector<std::string> utf8;
        for (const QString& a : arguments)
            utf8.push_back(a.toUtf8().toStdString());
#endif
        std::vector<const char*> pointers;
        for (const std::string& a : utf8)
            pointers.push_back(a.c_str());

        QWidget window;
        window.setWindowTitle(QStringLiteral("Holmcrest"));
        window.setObjectName(QStringLiteral("mainWindow"));
        // Logical pixels: Qt scales them by the monitor's DPI.
        // The origin is the frame's, as Windows places a new window, so that the caption stays
        // on the screen (setGeometry would put the content there and the caption above it).
        window.resize(kWidth, kHeight);
        window.move(kLeft, kTop);
        window.winId();
        if (!window.windowHandle() || !window.windowHandle()->handle()) return 1;
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        QWidget* content = tallivantStart(static_cast<int>(pointers.size()), pointers.data());
        if (!content) return 1;
        layout->addWidget(content);
        // Lay out and draw the first frame off screen, so the window appears with its content
        // rather than blank.
        layout->activate();
        (void)window.grab();
        tallivant::host::followSystemTitleBar(window);
        window.show();
        status = application.exec();
    }
    tallivant::host::finishProcess();
    return status;
}
