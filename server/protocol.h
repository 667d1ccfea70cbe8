#pragma once

#include "sync_store.h"

#include <string>
#include <string_view>

namespace tallivant::server {

inline constexpr std::size_t kPageSize = 100; // items per pull answer
// Blob bytes per pull answer (beyond the first item, which always goes): a device holds one answer
// at a time, and so does the service for each request.
inline constexpr std::size_t kPageBytes = 8 * 1024 * 1024;
inline constexpr std::size_t kMaxPushItems = 150; // what one push may hold, as the client sends them

struct Reply {
    int status = 200;
    std::string body; // a JSON object; refusals carry a sentence for the user in "error"
};

// The four operations: "state", "init", "pull", "push", each with the JSON body the client posts.
// The body's "account" key picks the account; anything other than one of its keys gets 401.
// Throws StoreError when the database fails.
Reply handleOperation(SyncStore& store, std::string_view operation, std::string_view body);

// {"error": message}
Reply refusal(int status, std::string_view message);

} // namespace tallivant::server
