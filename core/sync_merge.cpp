#include "sync_merge.h"

#include "controller.h"

#include <algorithm>
#include <unordered_map>

namespace tallivant {

namespace {

// The table's parent table, when it has a parent field that refers to one.
const TableDef* parentOf(const AppDefinition& app, const TableDef& child) {
    if (!child.parentField) return nullptr;
    const FieldDef* field = fieldByKey(child, *child.parentField);
    if (!field || field->type != FieldType::ref || !field->refTable) return nullptr;
    return findTable(app, *field->refTable);
}

// The parent id a record names; empty when it names none.
std::string parentId(const Record& record, const TableDef& child) {
    const auto* id = std::get_if<std::string>(&record.get(*child.parentField));
    return id ? *id : std::string();
}

// New ids begin with the microseconds of their making in ten base-36 digits (until the year
// 2086). Ids of another shape (typed into an import file, made by an older build) count as made
// at the start of time, so that the order stays the same on every device.
std::int64_t createdMicros(std::string_view id) {
    constexpr std::size_t kDigits = 10;
    if (id.size() <= kDigits) return 0;
    std::int64_t value = 0;
    for (std::size_t i = 0; i < kDigits; ++i) {
        const char c = id[i];
        int digit = 0;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'z')
            digit = c - 'a' + 10;
        else
            return 0;
        value = value * 36 + digit;
    }
    return value;
}

} // namespace

bool isOrphan(const RecordStore& store, const Record& record) {
    const TableDef* table = findTable(store.definition(), record.table);
    const TableDef* parent = table ? parentOf(store.definition(), *table) : nullptr;
    if (!parent) return false;
    const std::string id = parentId(record, *table);
    return id.empty() || !store.find(parent->key, id);
}

std::vector<OrphanGroup> findOrphans(const RecordStore& store) {
    std::vector<OrphanGroup> groups;
    std::unordered_map<std::string, std::size_t> byParent; // parent table + "/" + id → group
    for (const TableDef& table : store.definition().tables) {
        const TableDef* parent = parentOf(store.definition(), table);
        if (!parent) continue;
        for (const Record& r : store.table(table.key)) {
            const std::string id = parentId(r, table);
            if (!id.empty() && store.find(parent->key, id)) continue;
            auto [it, added] = byParent.try_emplace(parent->key + "/" + id, groups.size());
            if (added) groups.push_back(OrphanGroup{parent->key, id, {}});
            groups[it->second].records.emplace_back(table.key, r.id);
        }
    }
    return groups;
}

void moveOrphans(AppController& controller, const OrphanGroup& group, const std::string& parentId) {
    const RecordStore& store = controller.store();
    if (!store.find(group.parentTable, parentId))
        throw UserError(controller.translate("Choose who these records belong to."));
    AppController::Change change = controller.begin();
    for (const auto& [table, id] : group.records) {
        const Record* found = store.find(table, id);
        const TableDef* def = findTable(store.definition(), table);
        if (!found || !def || !def->parentField) continue; // deleted meanwhile
        Record moved = *found;
        moved.values.set(*def->parentField, parentId);
        change.put(std::move(moved));
    }
    change.commit();
}

void deleteOrphans(AppController& controller, const OrphanGroup& group) {
    AppController::Change change = controller.begin();
    for (const auto& [table, id] : group.records)
        if (controller.store().find(table, id)) change.remove(table, id);
    change.commit();
}

std::vector<Renumbered> renumberDuplicates(RecordStore& store, const std::vector<std::string>& arrived) {
    std::vector<Renumbered> out;
    for (const TableDef& table : store.definition().tables) {
        if (!table.numberPrefix) continue;
        // Only a table that sync just brought a record of can have gained a repeated number.
        const std::string prefix = table.key + "/";
        std::vector<std::string_view> came;
        for (const std::string& key : arrived)
            if (key.size() > prefix.size() && key.compare(0, prefix.size(), prefix) == 0)
                came.push_back(std::string_view(key).substr(prefix.size()));
        if (came.empty()) continue;

        std::unordered_map<std::string, std::vector<const Record*>> byNumber;
        for (const Record& r : store.table(table.key)) {
            const auto* number = std::get_if<std::string>(&r.get("number"));
            if (number && !number->empty()) byNumber[*number].push_back(&r);
        }
        struct Later {
            std::int64_t created;
            std::string id;
            std::string number;
        };
        std::vector<Later> later;
        for (std::string_view id : came) {
            const Record* r = store.find(table.key, id);
            const auto* number = r ? std::get_if<std::string>(&r->get("number")) : nullptr;
            if (!number) continue;
            auto it = byNumber.find(*number);
            if (it == byNumber.end() || it->second.size() < 2) continue;
            std::vector<const Record*> holders = std::move(it->second);
            byNumber.erase(it); // each set is settled once, however many of it arrived
            std::sort(holders.begin(), holders.end(), [](const Record* a, const Record* b) {
                const std::int64_t ta = createdMicros(a->id), tb = createdMicros(b->id);
                return ta != tb ? ta < tb : a->id < b->id;
            });
            for (std::size_t i = 1; i < holders.size(); ++i)
                later.push_back({createdMicros(holders[i]->id), holders[i]->id, *number});
        }
        // Fresh numbers go out in order of making, so two devices settling the same sets agree.
        std::sort(later.begin(), later.end(), [](const Later& a, const Later& b) {
            return a.created != b.created ? a.created < b.created : a.id < b.id;
        });
        for (const Later& l : later) {
            Record r = *store.find(table.key, l.id);
            const std::string fresh = store.nextNumber(table.key);
            r.values.set("number", fresh);
            store.put(std::move(r));
            out.push_back({prefix + l.id, l.number, fresh});
        }
    }
    return out;
}

} // namespace tallivant
