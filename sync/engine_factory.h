#pragma once

#include "core/clock.h"
#include "core/sync_coordinator.h"

#include <string>

namespace tallivant::sync {

// The engine as the program uses it: the operating system's secure store, libcurl with the
// 30-second limit per request. What AppController::Services::syncEngineFactory wants.
SyncCoordinator::EngineFactory systemEngineFactory(std::string appId, const Clock& clock);

} // namespace tallivant::sync
