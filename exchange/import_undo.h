#pragma once

#include "core/value.h"

#include <string>
#include <vector>

namespace tallivant {

class AppController;

// Takes back what one import added: removes exactly the records it created, as one change, and
// gives "Import undone." in the interface language. Records deleted since are passed over. Refuses
// with a UserError, changing nothing, when one of them has changed since it was imported (an edit
// here or from another device) or when a record that the undo would keep refers to one of them,
// because removing it would leave that reference dangling or throw away work done after the import.
std::string undoImport(AppController& controller, const std::string& table, const std::vector<Record>& imported);

// Takes back what "Add sample data" added, by the same rule; gives "Sample data removed.".
std::string undoSampleData(AppController& controller, const std::vector<Record>& added);

} // namespace tallivant
