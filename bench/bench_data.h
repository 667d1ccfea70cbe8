#pragma once

#include "core/controller.h"

#include <string>

namespace tallivant::bench {

// Writes a realistic data folder of the given size into `folder` (created when missing) through the
// real controller, so the files are exactly what the program writes.
void writeDataFolder(const std::string& folder, int employees, int attendance, int leaves, int advances);

// A folder under /tmp that survives between runs, filled on first use.
std::string sharedDataFolder(int employees, int attendance, int leaves, int advances);

} // namespace tallivant::bench
