#pragma once

class QWidget;

namespace tallivant::host {

// What the program does around the window that differs per OS. On Windows: the console, COM and
// the title bar's light or dark look; elsewhere these do nothing.

// Before anything else: attach to the parent's console (or, under a debugger, make one) and enter
// COM's single-threaded apartment.
void prepareProcess();
// After the event loop: leave COM.
void finishProcess();
// Turns the window's title bar dark or light to match the system, now and whenever the system's
// colours change.
void followSystemTitleBar(QWidget& window);

} // namespace tallivant::host
