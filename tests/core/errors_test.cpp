#include "core/errors.h"

#include <gtest/gtest.h>
#include <map>

namespace tallivant {
namespace {

// A German table, so that what was looked up shows.
const Translator german([](std::string_view text, const TextValues& values) {
    static const std::map<std::string, std::string, std::less<>> table = {
        {"The data folder {folder} cannot be read: {problem}", "Der Datenordner {folder} ist nicht lesbar: {problem}"},
        {"The XLSX file is missing {part}.", "In der XLSX-Datei fehlt {part}."},
        {"The file is empty.", "Die Datei ist leer."},
        {"The PDF could not be written.", "Das PDF konnte nicht geschrieben werden."},
    };
    auto found = table.find(text);
    return fillPlaceholders(found == table.end() ? text : std::string_view(found->second), values);
});

// What the command-line tool prints stays English; what a screen shows is looked up before the
// values go in, whichever error carries it and even after it was copied on its way to the screen.
TEST(ShownMessage, AnErrorIsLookedUpBeforeItsValuesAreFilledIn) {
    struct Case {
        std::exception_ptr error;
        std::string english;
        std::string shown;
    };
    const Case cases[] = {
        {std::make_exception_ptr(UserError("The data folder {folder} cannot be read: {problem}",
                                           {{"folder", "/srv/{x}"}, {"problem", "Permission denied"}})),
         "The data folder /srv/{x} cannot be read: Permission denied",
         "Der Datenordner /srv/{x} ist nicht lesbar: Permission denied"},
        {std::make_exception_ptr(ImportError("The XLSX file is missing {part}.", {{"part", "xl/workbook.xml"}})),
         "The XLSX file is missing xl/workbook.xml.", "In der XLSX-Datei fehlt xl/workbook.xml."},
        {std::make_exception_ptr(SyncError("The file is empty.")), "The file is empty.", "Die Datei ist leer."},
        {std::make_exception_ptr(std::runtime_error("The PDF could not be written.")), "The PDF could not be written.",
         "Das PDF konnte nicht geschrieben werden."},
        {std::make_exception_ptr(UserError("Not in the table: {n}", {{"n", "3"}})), "Not in the table: 3",
         "Not in the table: 3"},
    };
    for (const Case& k : cases) {
        try {
            std::rethrow_exception(k.error);
        } catch (const std::exception& e) {
            SCOPED_TRACE(k.english);
            EXPECT_EQ(e.what(), k.english);
            EXPECT_EQ(shownMessage(e, german), k.shown);
            EXPECT_EQ(shownMessage(e, Translator{}), k.english);
        }
    }
}

} // namespace
} // namespace tallivant
