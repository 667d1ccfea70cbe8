#include "host.h"

namespace tallivant::host {

// A Linux desktop draws the title bar in its own theme and needs no console or COM.
void prepareProcess() {}
void finishProcess() {}
void followSystemTitleBar(QWidget&) {}

} // namespace tallivant::host
