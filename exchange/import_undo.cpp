/*
 * Takes back a batch of added records in two phases: check everything, then remove everything.
 * Both public functions hand their records and their own pair of refusal messages to undoAdded,
 * which compares each record with its stored counterpart, looks for references from records that
 * would stay, and only then opens a change. A refusal is thrown before that change begins, so it
 * leaves the store as it was.
 */
#include "import_undo.h"

#include "core/controller.h"
#include "core/errors.h"
#include "core/text.h"
#include "core/translate.h"

#include <unordered_set>

namespace tallivant {

namespace {

// Filled by position at both call sites, so the order of the two members matters.
struct UndoTexts {
    const char* changed; // {name}
    const char* used;    // {name}, {what}, {other}
};

void undoAdded(AppController& controller, const std::vector<Record>& added, const UndoTexts& texts) {
    const RecordStore& store = controller.store();
    // Table and id of every added record still stored.
    std::unordered_set<std::string> keys;
    keys.reserve(added.size());
    // These point into the caller's vector, which must stay unmodified until the removals are
    // done.
    std::vector<const Record*> present;
    auto keyOf = [](std::string_view table, std::string_view id) { return std::string(table) + '/' + std::string(id); };
    for (const Record& record : added) {
        const Record* now = store.find(record.table, record.id);
        if (!now) continue;
        // Any differing value stops the whole undo, not just the removal of this record.
        if (now->values != record.values)
            throw UserError(controller.translate(texts.changed, {{"name", controller.recordTitle(now)}}));
        keys.insert(keyOf(record.table, record.id));
        present.push_back(&record);
    }

    // One pass over every field that can point at an added record, rather than a search per record.
    for (const TableDef& other : controller.definition().tables) {
        for (const FieldDef& field : other.fields) {
            if (field.type != FieldType::ref || !field.refTable) continue;
            for (const Record& r : store.table(other.key)) {
                // Null when the field holds something other than a string, which cannot match a
                // key.
                const auto* target = std::get_if<std::string>(&r.get(field.key));
                if (!target || !keys.count(keyOf(*field.refTable, *target))) continue;
                // A record that goes too (a sample employee's attendance) keeps nothing dangling.
                if (keys.count(keyOf(other.key, r.id))) continue;
                // The lookup of the target finds a record, because keys holds only those found in
                // the store above.
                throw UserError(controller.translate(
                    texts.used, {{"name", controller.recordTitle(store.find(*field.refTable, *target))},
                                 {"what", controller.tableNoun(other.singularLabel)},
                                 {"other", controller.recordTitle(&r)}}));
            }
        }
    }

    // If every added record was already deleted, this commits without removals and the caller
    // still reports success.
    AppController::Change change = controller.begin();
    for (const Record* record : present)
        change.remove(record->table, record->id);
    change.commit();
}

} // namespace

std::string undoImport(AppController& controller, const std::string& table, const std::vector<Record>& imported) {
    (void)table; // every record names its table
    undoAdded(controller, imported,
              {uiText("The import was not undone: {name} has changed since."),
               uiText("The import was not undone: {name} is used by {what} {other}.")});
    return controller.translate("Import undone.");
}

std::string undoSampleData(AppController& controller, const std::vector<Record>& added) {
    undoAdded(controller, added,
              {uiText("The sample data was not removed: {name} has changed since."),
               uiText("The sample data was not removed: {name} is used by {what} {other}.")});
    return controller.translate("Sample data removed.");
}

} // namespace tallivant
