/*
 * Checks how records are refused or corrected before they are stored, using a small visits
 * declaration. Tests plant records through put, which does not check them, so duplicates and badly
 * typed old values can be set up. New records then go through checkRecord, which may rewrite the
 * record it is given, or through RecordChecker, which has to keep up with later changes to the
 * store. The last test takes the rules through AppController, where a refusal is thrown as
 * UserError. Two further tests cover reading numbers as people type them.
 */
#include "core/controller.h"
#include "core/errors.h"
#include "core/form_input.h"
#include "core/format.h"
#include "core/record_check.h"
#include "support/ledger_app.h"
#include "support/temp_dir.h"

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>

namespace tallivant {
namespace {

using test::makeField;
using test::values;

Value text(const char* t) {
    return std::string(t);
}

// Visits: one per person and day, at a clock time, with a fee that is never negative.
AppDefinition visitsApp() {
    AppDefinition app;
    app.id = "visits";
    TableDef visits;
    visits.key = "visits";
    visits.singularLabel = "Visit";
    visits.pluralLabel = "Visits";
    visits.titleField = "person";
    FieldDef person = makeField("person", "Person", FieldType::text);
    person.required = true;
    FieldDef at = makeField("at", "Arrival", FieldType::text);
    at.clockTime = true;
    FieldDef fee = makeField("fee", "Fee", FieldType::money);
    fee.minimum = 0;
    FieldDef kind = makeField("kind", "Kind", FieldType::choice);
    kind.options = {"First", "Follow-up"};
    visits.fields = {person, makeField("day", "Day", FieldType::date), at, fee, kind};
    // The two fields form the key together: Asha may come on another day and Bina on the same one.
    // The message shows the day in display form, so 2025-03-05 reads 05 Mar 2025.
    visits.unique = {{{"person", "day"}, "{person} already came on {day}."}};
    visits.validate = [](const Record& r, const RecordStore&) -> std::optional<std::string> {
        if (r.text("person") == "Nobody") return std::string("Nobody cannot visit.");
        return std::nullopt;
    };
    app.tables = {visits};
    return app;
}

class RecordCheck : public ::testing::Test {
protected:
    AppDefinition app = visitsApp();
    RecordStore store{app};
    // A reference into app.tables, so a test must not add or replace tables. app has to stay
    // declared before the members built from it.
    const TableDef& visits = app.tables.front();

    // Works on its own copy under an id that is not stored, so the record counts as new.
    // Corrections are dropped here; tests that look at them call checkRecord directly.
    std::optional<std::string> check(RecordMap v, const CheckOptions& options = {}) {
        Record r{"visits", "new", std::move(v)};
        return checkRecord(visits, r, store, {}, options).refusal;
    }
};

TEST_F(RecordCheck, RefusesEachRuleWithItsMessage) {
    store.put(Record{"visits", "v1", values({{"person", text("Asha")}, {"day", text("2025-03-05")}})});
    // The rows share one stored visit, v1, and the fourth row repeats its person and day. The last
    // hex string is split before Bina because a hex escape takes in the hex digits that follow it,
    // and B is one.
    const struct {
        RecordMap values;
        std::optional<std::string> refusal;
    } cases[] = {
        {values({{"person", text("Asha")}, {"day", text("2025-03-06")}}), std::nullopt},
        {values({{"person", text("  ")}}), "Person is required."},
        {values({{"person", text("Nobody")}}), "Nobody cannot visit."},
        {values({{"person", text("Asha")}, {"day", text("2025-03-05")}}), "Asha already came on 05 Mar 2025."},
        {values({{"person", text("Bina")}, {"day", text("2025-03-05")}}), std::nullopt},
        {values({{"person", text("Bina")}, {"fee", -0.5}}), "Fee cannot be negative."},
        {values({{"person", text("Bina")}, {"fee", std::int64_t{0}}}), std::nullopt},
        {values({{"person", text("Bina")}, {"at", text("9:05")}}), std::nullopt},
        {values({{"person", text("Bina")}, {"at", text("23.59")}}), std::nullopt},
        {values({{"person", text("Bina")}, {"at", text("")}}), std::nullopt},
        {values({{"person", text("Bina")}, {"at", text("24:00")}}),
         "Arrival: enter a 24-hour time such as 09:00 or 18:30."},
        {values({{"person", text("Bina")}, {"at", text("9:5")}}),
         "Arrival: enter a 24-hour time such as 09:00 or 18:30."},
        {values({{"person", text("Bina")}, {"at", text("09:00:00")}}),
         "Arrival: enter a 24-hour time such as 09:00 or 18:30."},
        {values({{"person", text("Bina")}, {"kind", text("Second")}}), "Kind: choose one of First, Follow-up."},
        {values({{"person", text("Bi\tna")}}), "Person: remove the invisible control characters from the text."},
        {values({{"person", text("Bi\xc2\x85na")}}), "Person: remove the invisible control characters from the text."},
        {values({{"person", text("\xe2\x81\xa6"
                                 "Bina")}}),
         "Person: remove the invisible control characters from the text."},
        {values({{"person", text("بینا")}}), std::nullopt},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE("case " + std::to_string(n++));
        EXPECT_EQ(check(c.values), c.refusal);
    }
}

TEST_F(RecordCheck, ChoicesAreMatchedIgnoringCaseAndStoredAsTheOption) {
    // Blanks around the choice and its letter case are ignored, and checkRecord writes the
    // declared spelling back into r.
    Record r{"visits", "new", values({{"person", text("Asha")}, {"kind", text("  follow-UP ")}})};
    EXPECT_FALSE(checkRecord(visits, r, store).refusal);
    EXPECT_EQ(r.text("kind"), "Follow-up");
    // An import keeps a value that matches no option, and says so.
    Record imported{"visits", "new", values({{"person", text("Asha")}, {"kind", text("Walk-in")}})};
    // Without this option an unmatched choice is refused, as Second is in the table of cases
    // above. With it, the flag in the result tells the caller about the odd value.
    CheckResult kept = checkRecord(visits, imported, store, {}, {.keepUnknownChoices = true});
    EXPECT_FALSE(kept.refusal);
    EXPECT_TRUE(kept.keptUnknownChoice);
    EXPECT_EQ(imported.text("kind"), "Walk-in");
}

// A value stored before (by an earlier version, an import, another device) is kept while the rest of
// the record is edited; the same value typed anew is refused.
TEST_F(RecordCheck, AStoredValueStaysWhileTheRestIsEdited) {
    store.put(
        Record{"visits", "old", values({{"person", text("Asha")}, {"at", text("9am")}, {"kind", text("Walk-in")}})});
    // The id is that of the stored record, which gives the check earlier values to compare with.
    // Both at and kind break their rules but are unchanged, so they pass.
    Record edited{"visits", "old",
                  values({{"person", text("Asha B.")}, {"at", text("9am")}, {"kind", text("Walk-in")}})};
    EXPECT_FALSE(checkRecord(visits, edited, store).refusal);
    EXPECT_EQ(edited.text("kind"), "Walk-in");
    edited.values.set("at", std::string("10am"));
    EXPECT_EQ(checkRecord(visits, edited, store).refusal, "Arrival: enter a 24-hour time such as 09:00 or 18:30.");
    // The same 9am, but no record is stored under this id, so nothing excuses it.
    Record copy{"visits", "new", values({{"person", text("Asha")}, {"at", text("9am")}})};
    EXPECT_TRUE(checkRecord(visits, copy, store).refusal);
}

TEST_F(RecordCheck, TheCheckerIndexFollowsChangedRecords) {
    store.put(Record{"visits", "v1", values({{"person", text("Asha")}, {"day", text("2025-03-05")}})});
    store.put(Record{"visits", "v2", values({{"person", text("Asha")}, {"day", text("2025-03-05")}})}); // an old double
    // Kept while the store changes underneath it, so anything it has indexed must follow later
    // puts and removals.
    RecordChecker checker(store);
    Record same{"visits", "n1", values({{"person", text("Asha")}, {"day", text("2025-03-05")}})};
    EXPECT_TRUE(checker.check(visits, same).refusal);
    // v1 moves to another day; v2 still holds the day, so the day stays taken.
    store.put(Record{"visits", "v1", values({{"person", text("Asha")}, {"day", text("2025-03-07")}})});
    EXPECT_TRUE(checker.check(visits, same).refusal);
    store.remove("visits", "v2");
    store.remove("visits", "v1");
    EXPECT_FALSE(checker.check(visits, same).refusal);
    // The checker is told of the accepted record before the store receives it. The same person and
    // day under the id n2 must then clash.
    checker.stored(visits, same);
    store.put(same);
    Record again{"visits", "n2", same.values};
    EXPECT_TRUE(checker.check(visits, again).refusal);
    // The record itself may be saved again unchanged.
    EXPECT_FALSE(checker.check(visits, same).refusal);
}

TEST(TypedNumbers, LettersInsideANumberAreNoNumber) {
    for (const char* typed : {"65000", "65,000", "Rs 65,000", "Rs. 65,000", "PKR 65000", "65,000 PKR", "65,000/-",
                              "(300)", "Rs (300)", "Rs.(300)", "-12.5", "300 Rs", "\xe2\x82\xa8 500", "$12"})
        EXPECT_TRUE(isTypedNumber(typed)) << typed;
    // The space matters: 300 Rs is accepted above, but 300Rs is not. Exponents are refused too,
    // and so is text without a digit.
    for (const char* typed : {"1e15", "6.5e4", "12 abc 34", "65k", "12abc", "300Rs", "k", "abc", "", "1,000 x 2", "Rs"})
        EXPECT_FALSE(isTypedNumber(typed)) << typed;
}

// Brackets make the amount negative whether the abbreviation stands inside or outside them. The
// dot of Rs. must not be read as a decimal point, which would turn Rs. 300 into 0.3.
TEST(ParseNumber, AnAbbreviationBeforeBracketsKeepsTheAmountNegative) {
    for (const char* text : {"Rs.(300)", "Rs (300)", "Rs(300)", "(Rs. 300)", "(300)"})
        EXPECT_EQ(parseNumber(text), -300.0) << text;
    EXPECT_EQ(parseNumber("Rs. 300"), 300.0);
}

// Sample data, record actions and import write through a change, and a change checks.
TEST(ChangeWrites, RefuseWhatTheCheckRefusesAndLeaveTheFolderAlone) {
    test::TempDir dir;
    AppDefinition app = visitsApp();
    // The second insert repeats the first, so loading throws halfway. The valid first row must be
    // gone as well: the sample data goes in whole or not at all.
    app.loadSampleData = [](RecordInserter& writer) {
        writer.insert("visits", values({{"person", text("Asha")}, {"day", text("2025-03-05")}}));
        writer.insert("visits", values({{"person", text("Asha")}, {"day", text("2025-03-05")}}));
    };
    AppController c(app, DocumentFolder("visits", dir.path()));
    c.start();
    EXPECT_THROW(c.addSampleData(), UserError);
    EXPECT_TRUE(c.store().isEmpty());
    EXPECT_FALSE(std::filesystem::exists(dir.file("visits.json.json")));

    {
        AppController::Change change = c.begin();
        // A refused insert does not spoil the change: the next one still goes in and is committed,
        // so the table ends with one record.
        EXPECT_THROW(change.insert("visits", values({{"person", text("Asha")}, {"fee", -1.0}})), UserError);
        Record kept = change.insert("visits", values({{"person", text("Asha")}, {"kind", text("first")}}));
        EXPECT_EQ(kept.text("kind"), "First");
        change.commit();
    }
    EXPECT_EQ(c.store().table("visits").size(), 1u);
}

} // namespace
} // namespace tallivant
