#pragma once

#include "core/date.h"
#include "core/schema.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace tallivant {

class AppController;
class RecordStore;

// The largest backup file a restore reads.
inline constexpr std::size_t kMaxBackupBytes = 15'728'640;

// The whole store as one compact JSON object: "format", "version", "settings", "counters" and
// "tables" (every declared table, also when empty), records as stored. The store is not changed.
std::string buildBackup(const RecordStore& store);

// "tallivant-backup-2024-03-05.json".
std::string backupFileName(const AppDefinition& app, const Date& today);

// Replaces the controller's whole store with the backup's contents and writes every document.
// The new store is built completely before it is swapped in, so a refused backup (UserError)
// changes neither the store nor the files.
void applyBackup(AppController& controller, std::string_view text);

// Reads a backup file chosen by the user and applies it; a file that is too large, unreadable, not
// UTF-8 or not JSON is refused with a UserError before anything changes.
void restoreBackupFile(AppController& controller, const std::string& path);

} // namespace tallivant
