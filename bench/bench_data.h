#pragma once

#include "core/clock.h"
#include "core/controller.h"
#include "core/record_store.h"

#include <string>

namespace tallivant::bench {

// Writes a realistic data folder of the given size into `folder` (created when missing) through the
// real controller, so the files are exactly what the program writes.
void writeDataFolder(const std::string& folder, int employees, int attendance, int leaves, int advances);

// A folder under /tmp that survives between runs, filled on first use.
std::string sharedDataFolder(int employees, int attendance, int leaves, int advances);

// The benchmarks' fixed day, 28 Jun 2024, so that every run measures the same dates.
const FixedDayClock& benchClock();

// A store of the staff app on the benchmarks' day, filled by `fill` on first use and kept for the
// process: one store for each fill function.
const RecordStore& heldStore(void (*fill)(RecordStore&));

} // namespace tallivant::bench
