#pragma once

#include "core/json.h"
#include "pull_reader.h"
#include "sync_transport.h"

#include <string>

namespace tallivant::sync {

// What every request of one run or one turning on carries, and the way to send it.
struct ServiceSession {
    SyncTransport& transport;
    std::string base;   // ends in "/api/sync/"
    std::string common; // "account", "device_id" and "app" as JSON members, without braces

    // Posts one operation with `fields` (JSON members) added to the common ones; gives the answer
    // as a JSON object, an empty one for a body that is not one. A status of 400 or more throws
    // SyncError with the service's "error" text or "Sync failed (status)."
    Json send(const std::string& operation, const std::string& fields) const;
    // As send, with the answer's body read by `reader` as it arrives (a pull); gives the members
    // other than the streamed items.
    Json sendStreaming(const std::string& operation, const std::string& fields, PullReader& reader) const;
};

} // namespace tallivant::sync
