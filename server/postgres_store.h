#pragma once

#include "sync_store.h"

namespace tallivant::server {

// The service's data in PostgreSQL, so that several instances can share one database. `conninfo`
// is a libpq connection string or URI.
std::unique_ptr<SyncStore> openPostgresStore(const std::string& conninfo);

} // namespace tallivant::server
