// The widget tests run inside one QApplication on Qt's offscreen platform, in the light theme.
#include "screens/theme.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace {

// The offscreen platform warns about window hints it does not support; nothing to see in a test.
QtMessageHandler g_standard = nullptr;

void quietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QLatin1String("propagateSizeHints"))) return;
    if (g_standard) g_standard(type, context, message);
}

} // namespace

int main(int argc, char** argv) {
    g_standard = qInstallMessageHandler(quietHandler);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    tallivant::screens::applyTheme(tallivant::screens::ThemeMode::light);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
