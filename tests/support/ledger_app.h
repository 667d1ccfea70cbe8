#pragma once

// A small declaration of our own for the exchange tests: a plain table, a numbered table holding a
// field of every kind plus figures of every value kind, and a table that stays empty.

#include "core/record_store.h"
#include "core/schema.h"
#include "support/records.h"

namespace tallivant::test {

inline FieldDef makeField(std::string key, std::string label, FieldType type) {
    FieldDef f;
    f.key = std::move(key);
    f.label = std::move(label);
    f.type = type;
    return f;
}

inline AppDefinition makeLedgerApp() {
    AppDefinition app;
    app.id = "ledgerly";
    app.name = "Ledgerly";
    app.currency = "Rs";

    TableDef people;
    people.key = "people";
    people.pluralLabel = "People";
    people.singularLabel = "Person";
    people.titleField = "name";
    people.fields = {makeField("name", "Name", FieldType::text)};

    TableDef items;
    items.key = "items";
    items.pluralLabel = "Items";
    items.singularLabel = "Item";
    items.titleField = "name";
    items.numberPrefix = "IT-";
    FieldDef kind = makeField("kind", "Kind", FieldType::choice);
    kind.options = {"Tool", "Part"};
    FieldDef owner = makeField("owner", "Owner", FieldType::ref);
    owner.refTable = "people";
    items.fields = {
        makeField("name", "Name", FieldType::text),
        makeField("price", "Price", FieldType::money),
        makeField("qty", "Qty", FieldType::number),
        makeField("rate", "Rate", FieldType::percent),
        makeField("when", "When", FieldType::date),
        kind,
        owner,
        makeField("active", "Active", FieldType::toggle),
        makeField("note", "Note", FieldType::multiline),
    };
    items.figures = {
        DetailFigure{"Total",
                     [](const Record& r, const RecordStore&) -> Cell { return r.number("price") * r.number("qty"); },
                     false,
                     true,
                     {}},
        DetailFigure{"Due",
                     [](const Record& r, const RecordStore&) -> Cell {
                         if (r.text("when").empty()) return {};
                         return Date{2024, 4, 1};
                     },
                     false,
                     false,
                     {}},
        DetailFigure{
            "Count", [](const Record&, const RecordStore&) -> Cell { return std::int64_t{3}; }, false, false, {}},
        DetailFigure{
            "Flag", [](const Record& r, const RecordStore&) -> Cell { return r.text("flag"); }, false, false, {}},
    };

    TableDef tags;
    tags.key = "tags";
    tags.pluralLabel = "Tags";
    tags.singularLabel = "Tag";
    tags.titleField = "name";
    tags.fields = {makeField("name", "Name", FieldType::text)};

    app.tables = {people, items, tags};
    return app;
}

inline const AppDefinition& ledgerApp() {
    static const AppDefinition app = makeLedgerApp();
    return app;
}

} // namespace tallivant::test
