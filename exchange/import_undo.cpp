#include "import_undo.h"

#include "core/controller.h"
#include "core/errors.h"
#include "core/text.h"

#include <unordered_set>

namespace tallivant {

std::string undoImport(AppController& controller, const std::string& table, const std::vector<Record>& imported) {
    const RecordStore& store = controller.store();
    std::unordered_set<std::string_view> ids;
    ids.reserve(imported.size());
    std::vector<std::string_view> present;
    for (const Record& record : imported) {
        const Record* now = store.find(table, record.id);
        if (!now) continue;
        if (now->values != record.values)
            throw UserError(controller.translate("The import was not undone: {name} has changed since.",
                                                 {{"name", controller.recordTitle(now)}}));
        ids.insert(record.id);
        present.push_back(record.id);
    }

    // One pass over every field that can point at the table, rather than a search per record.
    for (const TableDef& other : controller.definition().tables) {
        for (const FieldDef& field : other.fields) {
            if (field.type != FieldType::ref || field.refTable != table) continue;
            for (const Record& r : store.table(other.key)) {
                const auto* target = std::get_if<std::string>(&r.get(field.key));
                // An imported record cannot point at another one of its file (references are
                // looked up among the records stored before), so any hit is a record kept.
                if (!target || !ids.count(*target)) continue;
                throw UserError(controller.translate("The import was not undone: {name} is used by {what} {other}.",
                                                     {{"name", controller.recordTitle(store.find(table, *target))},
                                                      {"what", controller.tableNoun(other.singularLabel)},
                                                      {"other", controller.recordTitle(&r)}}));
            }
        }
    }

    AppController::Change change = controller.begin();
    for (std::string_view id : present)
        controller.store().remove(table, id);
    change.commit();
    return controller.translate("Import undone.");
}

} // namespace tallivant
