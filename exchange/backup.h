#pragma once

#include "core/date.h"
#include "core/document_folder.h"
#include "core/schema.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tallivant {

class AppController;
class RecordStore;

// The largest backup file a restore reads for `app`: anything this program can write, since the
// settings and every table document may each reach the document limit.
std::size_t maxBackupBytes(const AppDefinition& app);

// Where a restore keeps the data it replaces, beside the documents, and how many such files stay.
inline constexpr const char* kRestoreUndoFolder = DocumentFolder::kRestoreUndoFolder;
inline constexpr std::size_t kRestoreUndoKept = 5;

// The whole store as one compact JSON object: "format", "version", "settings", "counters" and
// "tables" (every declared table, also when empty), records as stored. The store is not changed.
std::string buildBackup(const RecordStore& store);

// "tallivant-backup-2024-03-05.json".
std::string backupFileName(const AppDefinition& app, const Date& today);

// Replaces the controller's whole store with the backup's contents and writes every document, all
// or nothing: a refused backup or a failed write changes neither the store nor the documents.
// First the current data is written as a backup file into the restore-undo folder of the data
// folder; only once the restore has gone through are older files trimmed (pruneRestoreUndo), and
// a restore that fails takes its own file away again. Gives that file's path.
std::string applyBackup(AppController& controller, std::string_view text);

// Writes the current data into the restore-undo folder and gives the file's path.
std::string keepCurrentData(AppController& controller);
// Keeps the newest copies of five different sets of data in the restore-undo folder: a copy
// whose bytes a newer one holds goes, and so do copies older than the fifth different one.
void pruneRestoreUndo(AppController& controller);

// Reads a backup file chosen by the user and applies it; a file that is too large, unreadable, not
// UTF-8 or not JSON is refused with a UserError before anything changes. Gives the path of the
// file that keeps the replaced data. The limit is maxBackupBytes of the controller's app unless given.
std::string restoreBackupFile(AppController& controller, const std::string& path,
                              std::optional<std::size_t> maxBytes = std::nullopt);

} // namespace tallivant
