/*
 * Classifies field types and finds parts of an app declaration by key or id. Each lookup walks a
 * vector in declaration order, so the first of two equal keys wins. The pointers and references
 * returned lead into the caller's definition and last only while its vectors stay unchanged.
 */
#include "schema.h"

#include <stdexcept>

namespace tallivant {

bool isTextKind(FieldType t) {
    // Date, choice, ref and toggle reach the default, as would a type newly added to the enum
    // until it is listed here.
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
    // A reference cannot express a miss, so this throws; findTable suits keys that may be unknown.
    throw std::logic_error("no table \"" + std::string(key) + "\" in the declaration");
}

const FieldDef* fieldByKey(const TableDef& table, std::string_view key) {
    for (const auto& f : table.fields)
        if (f.key == key) return &f;
    return nullptr;
}

namespace {
template <typename Part> const Part* findById(const std::vector<Part>& parts, std::string_view id) {
    for (const Part& p : parts)
        if (p.id == id) return &p;
    return nullptr;
}
} // namespace

const RecordAction* findRecordAction(const TableDef& table, std::string_view id) {
    return findById(table.actions, id);
}
const RecordDocument* findRecordDocument(const TableDef& table, std::string_view id) {
    return findById(table.documents, id);
}
const ReportDef* findReport(const AppDefinition& app, std::string_view id) {
    return findById(app.reports, id);
}
const AppAction* findAppAction(const AppDefinition& app, std::string_view id) {
    return findById(app.appActions, id);
}

const FieldDef* parentFieldOf(const TableDef& child, const TableDef& parent) {
    if (!child.parentField) return nullptr;
    const FieldDef* f = fieldByKey(child, *child.parentField);
    // An empty refTable compares unequal to any key, so a ref field without a target also gives
    // nullptr.
    if (!f || f->type != FieldType::ref || f->refTable != parent.key) return nullptr;
    return f;
}

} // namespace tallivant
