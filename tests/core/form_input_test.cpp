/*
 * Runs typed text through the form reader and compares the outcome with the exact stored value or
 * the exact refusal message. The fixture holds a store with one person, p1, and looks fields up in
 * the `items` table; its helpers pass one text to readTypedValue and give back the value or the
 * text of the UserError it threw. One test swaps in an app whose people carry numbers, another a
 * French translator built from a map. The last goes one level up, to formValues, which handles a
 * list of fields with their starting values.
 */
#include "core/errors.h"
#include "core/form_input.h"
#include "support/ledger_app.h"

#include <gtest/gtest.h>
#include <map>

namespace tallivant {
namespace {

using test::ledgerApp;

class FormInput : public ::testing::Test {
protected:
    // Declared before the store because members are built in this order and the store is
    // constructed with the clock.
    FixedDayClock clock{Date{2025, 3, 14}};
    RecordStore store{ledgerApp(), clock};
    const TableDef& items = tableByKey(ledgerApp(), "items");

    void SetUp() override { store.put(Record{"people", "p1", {}}); }
    Value read(const char* key, std::string_view typed) {
        return readTypedValue(store, *fieldByKey(items, key), typed, Translator{});
    }
    std::string refusal(const char* key, std::string_view typed) {
        try {
            read(key, typed);
        } catch (const UserError& e) {
            return e.what();
        }
        // Reached when nothing was thrown, so text that slips through shows up as a mismatch with
        // the expected message.
        return "accepted";
    }
};

TEST_F(FormInput, TypedTextBecomesTheStoredValueOfEachKind) {
    // Numbers are expected as doubles even when whole, and empty input depends on the kind: an
    // empty price gives 0.0, an empty date or toggle the null Value{}. The bytes C2 A0 after
    // "Drill" are a no-break space, which is trimmed like a plain one.
    const std::vector<std::tuple<const char*, std::string, Value>> cases = {
        {"name", "  Drill \xC2\xA0", std::string("Drill")},
        {"price", "Rs 1,500.50", 1500.5},
        {"price", "", 0.0},
        {"qty", "(12)", -12.0},
        {"when", " 2025-03-01 ", std::string("2025-03-01")},
        {"when", "", Value{}},
        {"kind", "Part", std::string("Part")},
        {"kind", " tOOl ", std::string("Tool")}, // stored as the option's own text
        {"owner", "p1", std::string("p1")},
        {"active", "Yes", true},
        {"active", "0", false},
        {"active", "", Value{}},
    };
    for (const auto& [key, typed, expected] : cases)
        EXPECT_EQ(read(key, typed), expected) << key << " " << typed;
}

// A reference may be typed as the number shown on the record; a number two records share names
// neither of them.
TEST(FormInputReference, TakesTheIdOrTheRecordNumber) {
    FixedDayClock clock{Date{2025, 3, 14}};
    const AppDefinition& app = test::lendingApp(); // people are numbered P-0001
    RecordStore store{app, clock};
    for (const auto& [id, number] : {std::pair{"p1", "P-0001"}, {"p2", "P-0009"}, {"p3", "P-0009"}}) {
        Record person{"people", id, {}};
        person.values.set("number", std::string(number));
        store.put(person);
    }
    const FieldDef& owner = *fieldByKey(tableByKey(app, "items"), "owner");
    auto read = [&](std::string_view typed) -> std::string {
        try {
            return valueText(readTypedValue(store, owner, typed, Translator{}));
        } catch (const UserError& e) {
            return e.what();
        }
    };
    EXPECT_EQ(read("p2"), "p2");
    EXPECT_EQ(read(" P-0001 "), "p1");
    // p2 and p3 both carry P-0009, so the number is refused with the same message as P-0004, which
    // nobody carries; p2 stays reachable by its id.
    EXPECT_EQ(read("P-0009"), "Owner: there is no person with the id P-0009.");
    EXPECT_EQ(read("P-0004"), "Owner: there is no person with the id P-0004.");
}

TEST_F(FormInput, BadInputIsRefusedNamingTheField) {
    EXPECT_EQ(refusal("price", "lots"), "Price: enter a number such as 65,000");
    // parseNumber reads "1e3" as 13, so a form has to refuse such text rather than store another
    // number.
    EXPECT_EQ(refusal("price", "1e15"), "Price: enter a number such as 65,000");
    EXPECT_EQ(refusal("when", "1/3/2025"), "When: enter the date as YYYY-MM-DD.");
    EXPECT_EQ(refusal("when", "2025-02-30"), "When: enter the date as YYYY-MM-DD.");
    EXPECT_EQ(refusal("kind", "parts"), "Kind: choose one of Tool, Part.");
    EXPECT_EQ(refusal("owner", "p2"), "Owner: there is no person with the id p2.");
    EXPECT_EQ(refusal("active", "maybe"), "Active: answer yes or no.");
    EXPECT_EQ(refusal("name", "Jos\xE9"), "Name: the value is not valid UTF-8 text. Nothing was changed.");
}

// Each refusal is one text with placeholders, so a language can put the field and the options where
// its grammar wants them.
TEST_F(FormInput, RefusalsAreWholeTextsInTheInterfaceLanguage) {
    const std::map<std::string, std::string, std::less<>> french = {
        {"Price", "Prix"},
        {"Kind", "Type"},
        {"Owner", "Propriétaire"},
        {"Person", "Personne"},
        // The table's name inside a sentence is a text of its own.
        {"person", "personne"},
        {"{field}: enter a number such as 65,000", "{field} : saisissez un nombre, par exemple 65,000"},
        {"{field}: choose one of {options}.", "{field} : choisissez parmi {options}."},
        {"{field}: there is no {what} with the id {id}.", "{field} : aucune {what} n'a l'identifiant {id}."},
    };
    // A text with no entry in the map falls through in English with its placeholders still filled,
    // which is why the options stay Tool and Part.
    const Translator tr([&](std::string_view text, const TextValues& values) {
        auto found = french.find(text);
        return fillPlaceholders(found == french.end() ? text : std::string_view(found->second), values);
    });
    auto refusedIn = [&](const char* key, std::string_view typed) -> std::string {
        try {
            readTypedValue(store, *fieldByKey(items, key), typed, tr);
        } catch (const UserError& e) {
            return e.what();
        }
        return "accepted";
    };
    EXPECT_EQ(refusedIn("price", "lots"), "Prix : saisissez un nombre, par exemple 65,000");
    EXPECT_EQ(refusedIn("kind", "parts"), "Type : choisissez parmi Tool, Part.");
    EXPECT_EQ(refusedIn("owner", "p2"), "Propriétaire : aucune personne n'a l'identifiant p2.");
}

TEST_F(FormInput, AFormHandsBackEveryFieldTypedOrAsItStarted) {
    std::vector<FieldDef> fields = {*fieldByKey(items, "name"), *fieldByKey(items, "price"),
                                    *fieldByKey(items, "when")};
    RecordMap initial;
    initial.set("name", std::string(" Saw "));
    initial.set("price", 15000.0);
    initial.set("when", std::string("2025-01-02"));
    // Only the price is typed, so 99.0 replaces 15000.0 while the other two come from `initial`; "
    // Saw " returns as "Saw", so starting values are trimmed as well.
    RecordMap out = formValues(store, fields, initial, {{"price", "99"}}, Translator{});
    EXPECT_EQ(out, test::values({{"name", std::string("Saw")}, {"price", 99.0}, {"when", std::string("2025-01-02")}}));
}

} // namespace
} // namespace tallivant
