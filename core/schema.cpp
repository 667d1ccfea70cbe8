#include "schema.h"

#include <stdexcept>

namespace tallivant {

bool isTextKind(FieldType t) {
    switch (t) {
    case FieldType::text:
    case FieldType::multiline:
    case FieldType::number:
    case FieldType::money:
    case FieldType::percent:
    case FieldType::phone:
    case FieldType::email:
        return true;
    default:
        return false;
    }
}

bool isNumericKind(FieldType t) {
    return t == FieldType::number || t == FieldType::money || t == FieldType::percent;
}

const TableDef* findTable(const AppDefinition& app, std::string_view key) {
    for (const auto& t : app.tables)
        if (t.key == key) return &t;
    return nullptr;
}

const TableDef& tableByKey(const AppDefinition& app, std::string_view key) {
    if (const TableDef* t = findTable(app, key)) return *t;
    throw std::logic_error("no table \"" + std::string(key) + "\" in the declaration");
}

const FieldDef* fieldByKey(const TableDef& table, std::string_view key) {
    for (const auto& f : table.fields)
        if (f.key == key) return &f;
    return nullptr;
}

const FieldDef* parentFieldOf(const TableDef& child, const TableDef& parent) {
    if (!child.parentField) return nullptr;
    const FieldDef* f = fieldByKey(child, *child.parentField);
    if (!f || f->type != FieldType::ref || f->refTable != parent.key) return nullptr;
    return f;
}

} // namespace tallivant
