#pragma once

#include "core/date.h"
#include "core/translate.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tallivant::sync {

// A moment on this computer's clock face.
struct LocalMoment {
    Date date;
    int hour = 0;
    int minute = 0;
};

LocalMoment localMoment(std::int64_t millisSinceEpoch);

struct SyncStatus {
    bool on = false;
    bool syncing = false;
    std::optional<std::string> error;      // the last run's message
    std::optional<LocalMoment> lastSynced; // the last completed run
};

// The status line of the sync section, translated: "Syncing…", the last run's message, "Sync is
// on." or "Sync is on. Last synced {time}.", where the time carries its date unless it is today,
// so that a sync that has stopped working does not look fresh. With sync off, the message that
// turned it off, or nothing.
std::optional<std::string> syncStatusText(const SyncStatus& status, const Date& today, const Translator& tr);

} // namespace tallivant::sync
