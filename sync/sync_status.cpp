/*
 * Turns a stored timestamp into local date, hour and minute, and words the sync section's status
 * line from such a moment and the state of the last run.
 */
#include "sync_status.h"

#include "core/format.h"

#include <ctime>
#include <mutex>

namespace tallivant::sync {

LocalMoment localMoment(std::int64_t millisSinceEpoch) {
    // std::localtime shares one buffer; the lock keeps two callers from reading each other's.
    static std::mutex m;
    std::lock_guard lock(m);
    const std::time_t t = static_cast<std::time_t>(millisSinceEpoch / 1000);
    const std::tm* local = std::localtime(&t);
    if (!local) return {};
    // tm_year counts from 1900 and tm_mon from 0: 126 and 2 give March 2026.
    return {Date{local->tm_year + 1900, local->tm_mon + 1, local->tm_mday}, local->tm_hour, local->tm_min};
}

std::optional<std::string> syncStatusText(const SyncStatus& status, const Date& today, const Translator& tr) {
    if (!status.on) {
        if (status.error) return tr(*status.error);
        return std::nullopt;
    }
    // A run in progress hides the previous run's message.
    if (status.syncing) return tr("Syncing…");
    if (status.error) return tr(*status.error);
    if (!status.lastSynced) return tr("Sync is on.");
    const LocalMoment& at = *status.lastSynced;
    // "09:05" needs six bytes with its terminator.
    char clock[8];
    std::snprintf(clock, sizeof clock, "%02d:%02d", at.hour, at.minute);
    std::string time = clock;
    if (at.date != today) time = formatDate(at.date) + " " + time;
    return tr("Sync is on. Last synced {time}.", {{"time", time}});
}

} // namespace tallivant::sync
