#include "entry.h"

#include "app_root.h"
#include "staff/app.h"

#include <QGuiApplication>

extern "C" QWidget* tallivantStart(int, const char* const*) {
    // The application's title, for the toolkit; the window's caption is the host's.
    QGuiApplication::setApplicationName(QString::fromStdString(tallivant::staff::app().name) +
                                        QString::fromUtf8(" \u2013 quorbel"));
    return new tallivant::screens::AppRoot;
}
