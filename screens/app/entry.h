#pragma once

#include <QtGlobal>

class QWidget;

#ifdef TALLIVANT_APP_BUILD
#define TALLIVANT_APP_API Q_DECL_EXPORT
#else
#define TALLIVANT_APP_API Q_DECL_IMPORT
#endif

// The application's one entry point, called by the host program once it has made the QApplication.
// Builds the declaration, opens and locks the data folder, loads it and gives the widget that fills
// the main window, with everything the application owns hanging under it; the caller owns it. Never
// null: a data folder that cannot be opened gives a page that says why. `argv` holds the command
// line's arguments after the program's name, in UTF-8; the application reads none of them.
extern "C" TALLIVANT_APP_API QWidget* tallivantStart(int argc, const char* const* argv);
