/*
 * Checks that the text walk collects the translatable strings of a small made-up declaration, in
 * first-seen order and without repeats. One function builds the declaration, and the single test
 * passes it to `declarationTexts` and compares the whole returned vector, so a missing, extra or
 * reordered text fails it. Part of the expected texts sit in plain fields, and the rest appear
 * only when the walk loads the two sample records and runs the badge, detail table, action and
 * report callables. The strings in those callables and the expected list have to change together.
 */
#include "core/controller.h"
#include "support/ledger_app.h"
#include "tools/declaration_texts.h"

#include <gtest/gtest.h>

namespace tallivant {
namespace {

using test::makeField;

// A declaration with one of every part that carries a shown text. The texts that exist only when a
// callable runs (headers, totals, badges, the forms actions open) are what the walk has to run for.
AppDefinition shop() {
    AppDefinition app;
    app.id = "shopkeep";
    // The walk does not collect the name or the id, so neither is in the expected list; only the
    // description is.
    app.name = "Shopkeep";
    app.description = "Stock and sales.";

    TableDef items;
    items.key = "items";
    items.pluralLabel = "Items";
    items.singularLabel = "Item";
    items.titleField = "name";
    FieldDef kind = makeField("kind", "Kind", FieldType::choice);
    // "Part" does double duty: it is an expected option text, and it is the value the badge below
    // tests for.
    kind.options = {"Tool", "Part"};
    FieldDef opens = makeField("opens", "Opens at", FieldType::text);
    opens.hint = "09:00"; // nothing to translate
    FieldDef note = makeField("note", "Note", FieldType::text);
    note.hint = "For the buyer";
    items.fields = {makeField("name", "Name", FieldType::text), kind, opens, note};
    // Only the label "Worth" is expected, since the walk reads a figure's label without running
    // its callable.
    items.figures = {
        DetailFigure{"Worth", [](const Record&, const RecordStore&) -> Cell { return 1.0; }, false, false, {}}};
    items.detailTables = {DetailTable{"Movements", [](const Record&, const RecordStore&) {
                                          ReportTable t;
                                          // "Kind" repeats the field label collected earlier, so
                                          // only "Date" is new from these headers.
                                          t.headers = {"Date", "Kind"};
                                          // Mixes a string cell with a number: "Total" is
                                          // collected, while 2.0 holds no string and is passed
                                          // over.
                                          t.totalsRow = std::vector<Cell>{std::string("Total"), 2.0};
                                          return t;
                                      }}};
    items.badge = [](const Record& r, const RecordStore&) -> std::optional<Badge> {
        // Of the sample records only Bolt has the kind "Part", so "Spare" turns up only if the
        // walk tries the badge on more than Saw.
        if (r.text("kind") == "Part") return Badge{"Spare", {0xff0000}};
        return std::nullopt;
    };
    items.actions = {
        RecordAction{"recount", "Recount", "edit",
                     // Asks only on a record it is shown for: the walk has to pick one.
                     [](RecordActionContext& ctx) {
                         // Run on Saw or on a blank record, this returns before the form opens,
                         // and "Count again", "Counted" and "Done" would be missing from the
                         // result.
                         if (ctx.record.text("name") != "Bolt") return;
                         ctx.controller.askForValues(ctx.screen, "Count again",
                                                     {makeField("qty", "Counted", FieldType::number)}, "Done");
                     },
                     [](const Record& r, const RecordStore&) { return r.text("name") == "Bolt"; }},
        // Writes without asking: refused by the read-only folder, and the walk goes on.
        RecordAction{"sell",
                     "Sell",
                     "sell",
                     [](RecordActionContext& ctx) {
                         AppController::Change change = ctx.controller.begin();
                         change.put(ctx.record);
                         change.commit();
                     },
                     {}},
    };
    // The walk reads only the label of a document, so its last member can stay empty.
    items.documents = {RecordDocument{"label", "Shelf label", {}}};

    app.tables = {items};
    app.dashboardCards = {DashboardCard{"In stock", {}, std::nullopt}};
    app.dashboardLists = {DashboardList{"Running low", "Nothing is running low.", {}}};
    app.reports = {ReportDef{"stock", "Stock", "Every item with its count.", [](const RecordStore&) {
                                 ReportTable t;
                                 // "Item" is already listed as the table's singular label, so this
                                 // report adds only "Count".
                                 t.headers = {"Item", "Count"};
                                 return t;
                             }}};
    app.appActions = {AppAction{"order", "Order more", "add", {}}};
    app.loadSampleData = [](RecordInserter& store) {
        for (const char* name : {"Saw", "Bolt"}) {
            RecordMap values;
            values.set("name", std::string(name));
            // The `std::string` makes this compare characters; two bare `const char*` would
            // compare addresses. Saw becomes a "Tool" and Bolt a "Part".
            values.set("kind", std::string(name == std::string("Bolt") ? "Part" : "Tool"));
            store.insert("items", std::move(values), false);
        }
    };
    return app;
}

TEST(DeclarationTexts, RunsWhatHoldsTextsAndListsEachOnce) {
    const AppDefinition app = shop();
    // The order follows the walk: description, then for the table its labels, fields, badges,
    // figures, detail tables, actions and documents, then cards, lists, reports and app actions.
    // "Sell" and what follows it also show that the refused write did not end the walk.
    EXPECT_EQ(tools::declarationTexts(app), (std::vector<std::string>{"Stock and sales.",
                                                                      "Items",
                                                                      "Item",
                                                                      "items",
                                                                      "item",
                                                                      "Name",
                                                                      "Kind",
                                                                      "Tool",
                                                                      "Part",
                                                                      "Opens at",
                                                                      "Note",
                                                                      "For the buyer",
                                                                      "Spare",
                                                                      "Worth",
                                                                      "Movements",
                                                                      "Date",
                                                                      "Total",
                                                                      "Recount",
                                                                      "Count again",
                                                                      "Counted",
                                                                      "Done",
                                                                      "Sell",
                                                                      "Shelf label",
                                                                      "In stock",
                                                                      "Running low",
                                                                      "Nothing is running low.",
                                                                      "Stock",
                                                                      "Every item with its count.",
                                                                      "Count",
                                                                      "Order more"}));
}

} // namespace
} // namespace tallivant
