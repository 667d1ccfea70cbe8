#pragma once

#include "record_store.h"
#include "sync_engine.h"

#include <string>
#include <utility>
#include <vector>

namespace tallivant {

class AppController;

// Records of a child table whose parent is gone: typically an employee deleted on one device while
// another device marked their attendance. They belong to nobody, so nothing counts them until they
// are moved to an existing parent or deleted.
struct OrphanGroup {
    std::string parentTable; // the table the parent should be in ("employees")
    std::string missingId;   // the id they point at; empty when they point at nothing
    // (table, id) of each record, tables in declaration order, records in store order.
    std::vector<std::pair<std::string, std::string>> records;
};

// True when the record's table has a parent field and the parent it names is not in the store.
bool isOrphan(const RecordStore& store, const Record& record);
// Every such record, grouped by the parent they point at, in the order the groups were first met.
std::vector<OrphanGroup> findOrphans(const RecordStore& store);
// Gives every record of the group the parent `parentId` (which must exist), in one checked change.
void moveOrphans(AppController& controller, const OrphanGroup& group, const std::string& parentId);
// Deletes every record of the group in one change.
void deleteOrphans(AppController& controller, const OrphanGroup& group);

// Looks at the numbered tables for numbers held by more than one record where at least one of those
// records is among `arrived` (document keys a sync run just applied). Of each such set the record
// created first (by the time in its id, then by id) keeps the number; the others get fresh numbers
// in the same order. Every device that sees the same records picks the same one to keep. Changes
// the store directly, as a pulled document does, and marks what it touched dirty.
std::vector<Renumbered> renumberDuplicates(RecordStore& store, const std::vector<std::string>& arrived);

} // namespace tallivant
