#pragma once

#include "sync_store.h"

namespace tallivant::server {

// The whole service in one SQLite file: WAL, so that pulls read a snapshot while a push writes, and
// a busy timeout, so that writers of several worker threads wait for each other instead of failing.
std::unique_ptr<SyncStore> openSqliteStore(const std::string& path);

} // namespace tallivant::server
