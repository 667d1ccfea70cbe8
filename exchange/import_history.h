#pragma once

#include "core/value.h"

#include <optional>
#include <string>
#include <vector>

namespace tallivant {

class AppController;

// The last import into each table, kept in the data folder beside the tables so that it can still be
// undone after the message that offered it has gone, in a later run, or from the command line. Only
// the records' ids and a fingerprint of their values are kept: enough to tell whether one has changed.

// Remembers `records` as the last import into `table`, replacing the one before. A folder that
// cannot be written loses only the lasting undo.
void rememberImport(AppController& controller, const std::string& table, const std::vector<Record>& records);

// How many records the last import into `table` made, while it can still be undone: at least one of
// them is stored and none has changed since. Nothing otherwise.
std::optional<std::size_t> undoableImport(const AppController& controller, const std::string& table);

// Takes the last import into `table` back by the rule undoImport follows, forgets it, and gives the
// outcome message. A UserError when there is nothing to undo or the rule refuses (nothing changes).
std::string undoLastImport(AppController& controller, const std::string& table);

// Forgets every remembered import: after a restore, nothing of what they made is certain to be there.
void forgetImports(AppController& controller);

} // namespace tallivant
