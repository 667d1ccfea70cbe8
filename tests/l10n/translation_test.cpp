/*
 * Checks how a text finds its translation, how placeholders in braces are filled, and how a
 * translation table is read from JSON. Most tests are lists of cases run through one loop, with
 * the case's name or pattern added to a failure. translateWith takes its table as an argument, so
 * each case picks its own; the last test wraps that call in a Translator to check sentences put
 * together from a pattern and a label.
 */
#include "l10n/translation.h"

#include <gtest/gtest.h>

namespace tallivant::l10n {
namespace {

// "{n} of 10 done" keeps its 10 as plain text, so it is found only when the first number alone is
// replaced. "Days: 3" has its number spelled as a word in the translation, so "Jours : trois" can
// come from that entry and from nowhere else.
const TranslationTable kFrench{
    {"Save", "Enregistrer"},
    {"Imported {n} {what}.", "{n} {what} importé(s)."},
    {"Sync failed ({n}).", "Échec de la synchronisation ({n})."},
    {"Use at least {n} characters.", "Au moins {n} caractères."},
    {"Total {n} due", "Total dû : {n}"},
    {"{n} of 10 done", "{n} sur 10 faits"},
    {"Days: 3", "Jours : trois"},
};

TEST(TranslateTest, LooksUpFillsPlaceholdersAndFallsBackToNumberForm) {
    struct Case {
        const char* name;
        // The loop dereferences this without a check, so each case needs a table.
        const TranslationTable* table;
        std::string text;
        // With no values, a text missing from the table is tried again with its first number
        // turned into {n}: "3 of 10 done" finds "{n} of 10 done", and the 3 goes back into "{n}
        // sur 10 faits". With any value given, this second lookup is left out.
        TextValues values;
        std::string expected;
    };
    // An empty table stands for English: nothing is found, so the text itself comes back with its
    // placeholders filled.
    const TranslationTable english;
    const TranslationTable onlyNumberForm{{"Page {n}", "Seite {n}"}};
    const Case cases[] = {
        {"english leaves text", &english, "Save", {}, "Save"},
        {"english fills placeholders",
         &english,
         "Imported {n} {what}.",
         {{"n", "3"}, {"what", "people"}},
         "Imported 3 people."},
        {"english tries no number form", &english, "Page 4", {}, "Page 4"},
        {"found", &kFrench, "Save", {}, "Enregistrer"},
        {"found, placeholders filled in the translation",
         &kFrench,
         "Imported {n} {what}.",
         {{"n", "3"}, {"what", "personnes"}},
         "3 personnes importé(s)."},
        {"missing with values: no number form, English filled",
         &kFrench,
         "Sync failed ({code}).",
         {{"code", "404"}},
         "Sync failed (404)."},
        {"missing with values: number form not tried",
         &kFrench,
         "Sync failed (404).",
         {{"x", "y"}},
         "Sync failed (404)."},
        {"status code through the number form",
         &kFrench,
         "Sync failed (404).",
         {},
         "Échec de la synchronisation (404)."},
        {"first of two numbers only", &kFrench, "3 of 10 done", {}, "3 sur 10 faits"},
        {"second number is never the one replaced",
         &kFrench,
         "Use 2 or at least 8 characters.",
         {},
         "Use 2 or at least 8 characters."},
        {"number with separators matched whole", &kFrench, "Total 1,250.50 due", {}, "Total dû : 1,250.50"},
        {"own entry wins over number form", &kFrench, "Days: 3", {}, "Jours : trois"},
        {"no number, not found", &kFrench, "Cancel", {}, "Cancel"},
        {"only the number form in the table", &onlyNumberForm, "Page 12", {}, "Seite 12"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(translateWith(*c.table, c.text, c.values), c.expected) << c.name;
}

TEST(TranslationTableTest, KeepsNonEmptyTextsAndRefusesWhatIsNotAnObject) {
    // Empty, null and numeric entries are dropped one by one without failing the rest of the
    // table.
    std::optional<TranslationTable> table =
        parseTranslationTable(R"({"Save":"Guardar","Cancel":"","Later":null,"Back":3,"Done":"Hecho"})");
    ASSERT_TRUE(table);
    EXPECT_EQ(*table, (TranslationTable{{"Save", "Guardar"}, {"Done", "Hecho"}}));
    // An empty entry falls back to English for that text alone.
    EXPECT_EQ(translateWith(*table, "Cancel"), "Cancel");
    EXPECT_EQ(translateWith(*table, "Save"), "Guardar");

    // In order: no input, an array, a bare string, an object cut short, and a whole object with
    // text after it.
    for (const char* bad : {"", "[]", "\"Save\"", "{\"Save\":", "{\"Save\":\"Guardar\"} x"})
        EXPECT_FALSE(parseTranslationTable(bad)) << bad;
}

TEST(TranslateTest, SentencesAboutATableTakeTheirWholeFormBeforeTheGeneralOne) {
    // "employee" and "attendance records" also have entries of their own. If the general form were
    // taken first, the results would be "Ajouter : employé" and "Importation terminée : 12
    // pointages."
    const TranslationTable french{
        {"New {what}", "Ajouter : {what}"},
        {"New employee", "Nouvel employé"},
        {"Imported {n} {what}.", "Importation terminée : {n} {what}."},
        {"Imported {n} attendance records.", "{n} pointages importés."},
        {"employee", "employé"},
        {"advance", "acompte"},
        {"attendance records", "pointages"},
    };
    // The lambda holds the table by reference, so the table must outlive the translator.
    const Translator inFrench(
        [&](std::string_view text, const TextValues& values) { return translateWith(french, text, values); });
    // Without a lookup function the label is still put in with a small first letter: "Leave
    // request" gives "New leave request".
    const Translator english;
    struct Case {
        const Translator* tr;
        const char* pattern;
        const char* label;
        TextValues values;
        std::string expected;
    };
    const Case cases[] = {
        {&inFrench, "New {what}", "Employee", {}, "Nouvel employé"},   // worded whole
        {&inFrench, "New {what}", "Advance", {}, "Ajouter : acompte"}, // the general form
        {&inFrench, "Imported {n} {what}.", "Attendance records", {{"n", "12"}}, "12 pointages importés."},
        {&inFrench, "Imported {n} {what}.", "Advance", {{"n", "1"}}, "Importation terminée : 1 acompte."},
        {&english, "New {what}", "Leave request", {}, "New leave request"},
        {&english, "Imported {n} {what}.", "Attendance records", {{"n", "3"}}, "Imported 3 attendance records."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.tr->sentence(c.pattern, c.label, c.values), c.expected) << c.pattern << " / " << c.label;
}

} // namespace
} // namespace tallivant::l10n
