#include "core/errors.h"
#include "exchange/import_file.h"
#include "import_tables.h"
#include "zip_writer.h"

#include <gtest/gtest.h>

namespace tallivant {
namespace {

std::string refusal(const ImportFile& file) {
    try {
        readImportFile(file);
    } catch (const ImportError& e) {
        return e.what();
    }
    return "(read)";
}

TEST(DecodeCsvText, ReadsUtf16Utf8AndWindows1252) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {"UTF-16LE with its mark", std::string("\xFF\xFEN\0a\0\xE9\0\n\0\x3D\xD8\x00\xDE", 14),
         "Na\xC3\xA9\n\xF0\x9F\x98\x80"},
        {"UTF-16LE, odd last byte and a lone surrogate",
         std::string("\xFF\xFE"
                     "a\0\x00\xD8x",
                     7),
         "a\xEF\xBF\xBD"},
        {"UTF-8 with its mark", "\xEF\xBB\xBFName,\xC3\xA9", "Name,\xC3\xA9"},
        {"UTF-8 without", "Caf\xC3\xA9", "Caf\xC3\xA9"},
        {"just the mark", "\xEF\xBB\xBF", ""},
        // Excel's "CSV" on Windows: the euro sign and curly quotes survive.
        {"Windows-1252", "\x80 5,\x93quoted\x94,Jos\xE9", "\xE2\x82\xAC 5,\xE2\x80\x9Cquoted\xE2\x80\x9D,Jos\xC3\xA9"},
        {"bytes Windows-1252 leaves undefined", "\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
        {"a mark before bytes that are not UTF-8", "\xEF\xBB\xBF\xE9", "\xC3\xA9"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decodeCsvText(c.bytes), c.text) << c.what;
}

TEST(ChooseSeparator, CountsOutsideQuotesInTheFirstEightLines) {
    struct Case {
        std::string text;
        char separator;
    };
    const Case cases[] = {
        {"a;b;c\n\"1,5\";\"2,5\";3\n", ';'},
        {"a\tb\tc\n1\t2\t3", '\t'},
        {"plain\nlines", ','},
        {"a,b;c\td", ','},      // a tie goes to the earlier candidate
        {"a;b\tc\td;e", ';'},   // tie between ; and tab
        {"\"a;b;c\",d\n", ','}, // quoted separators do not count
        {"\"say \"\"x;y\"\"\",z", ','},
        {"a,b\n\n\n\n\n\n\nc;d;e;f\n", ';'},
        {"a,b\n\n\n\n\n\n\n\nc;d;e;f\n", ','}, // the ninth line is not sampled
        {"a,b\r\n1;2;3\r\n", ';'},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chooseSeparator(c.text), c.separator) << c.text;
}

TEST(ParseCsv, QuotesLineBreaksAndBlankRows) {
    EXPECT_EQ(parseCsv("Name,Note\r\n\"Khan, Ali\",\"said \"\"hi\"\"\nthen left\"\r\n\r\n , \nlast,row"),
              (TextGrid{{"Name", "Note"}, {"Khan, Ali", "said \"hi\"\nthen left"}, {"last", "row"}}));
    // A quote in the middle of a field opens a quoted part whose text joins the field.
    EXPECT_EQ(parseCsv("a,b\nx\"y,z\"w,v\n", ','), (TextGrid{{"a", "b"}, {"xy,zw", "v"}}));
    // Only the carriage return at the very end of a line goes.
    EXPECT_EQ(parseCsv("a\r,b\r\r\n\"open,\"\n", ','), (TextGrid{{"a\r", "b\r"}, {"open,"}}));
    // A quote never closed would swallow the rest of the file into one cell: the file is refused,
    // naming the line where the quote opened (line breaks inside closed quotes counted).
    for (const auto& [text, line] : std::vector<std::pair<std::string, int>>{
             {"Name,Salary\nAli,\"65000\nBilal,12\nChen,13\n", 2},
             {"a,b\n\"x\ny\",1\n2,\"open\n", 4},
         }) {
        try {
            parseCsv(text);
            ADD_FAILURE() << "read " << text;
        } catch (const ImportError& e) {
            EXPECT_EQ(std::string(e.what()), "A quoted value is not closed (from line " + std::to_string(line) + ").");
        }
    }
    EXPECT_EQ(parseCsv("a;b\n1;2", ';'), (TextGrid{{"a", "b"}, {"1", "2"}}));
    EXPECT_EQ(parseCsv(""), TextGrid{});
}

TEST(ParseCsv, TakesTheHeaderAnd200000DataRowsAndNoMore) {
    std::string text = "n\n";
    for (int i = 0; i < 200000; ++i)
        text += "1\n\n";
    EXPECT_EQ(parseCsv(text).size(), 200001u);
    text += "2";
    EXPECT_THROW(
        {
            try {
                parseCsv(text);
            } catch (const ImportError& e) {
                EXPECT_STREQ(e.what(), "The file has more than 200000 rows.");
                throw;
            }
        },
        ImportError);
}

TEST(TableFromGrid, KeysAreNormalisedAndDistinct) {
    ImportTable table = tableFromGrid({{" Employee  Name ", "employee_name", "", "Constructor", "Name", "name ",
                                        "Column", "Prototype", "column_4", "Résumé"},
                                       {" a ", "b"}});
    EXPECT_EQ(table.keys, (std::vector<std::string>{"employeename", "employeename_2", "column3", "column_4", "name",
                                                    "name_2", "column", "column_8", "column4", "rsum"}));
    EXPECT_EQ(test::denseRows(table), (TextGrid{{"a", "b", "", "", "", "", "", "", "", ""}}));
    EXPECT_EQ(table.value(0, "employeename_2"), "b");
    EXPECT_EQ(table.value(0, "nothing"), "");

    // Lower-casing is Unicode's: the two capitals whose lower case is a Latin letter keep it (the
    // Turkish dotted I, the Kelvin sign); other letters outside a-z go.
    EXPECT_EQ(tableFromGrid({{"\u0130sim", "\u212Aod", "\u00C7ALI\u015EAN"}, {"x"}}).keys,
              (std::vector<std::string>{"isim", "kod", "alian"}));

    // A suffix already taken by another column is skipped.
    EXPECT_EQ(tableFromGrid({{"Column", "Constructor", "Column"}, {"x"}}).keys,
              (std::vector<std::string>{"column", "column_2", "column_3"}));

    // Blank data rows are left out; cells beyond the header are dropped.
    table = tableFromGrid({{"a", "b"}, {" ", ""}, {"1", "2", "3"}});
    EXPECT_EQ(test::denseRows(table), (TextGrid{{"1", "2"}}));
}

TEST(ReadImportFile, WideNearlyEmptyFilesCostWhatTheyHold) {
    // 1,000 columns (as many as an import takes), most of them unnamed or named alike, over rows of
    // one text each: every row maps every key, but only the texts that are there are held.
    std::string csv;
    for (int i = 0; i < 333; ++i)
        csv += "a,,b,";
    csv += "\n";
    for (int i = 0; i < 1000; ++i)
        csv += ",,x\n";
    ImportTable table = readImportFile({"wide.csv", csv});
    ASSERT_EQ(table.keys.size(), 1000u);
    EXPECT_EQ(table.keys[3], "a_2");
    EXPECT_EQ(table.keys[996], "a_333");
    EXPECT_EQ(table.keys[999], "column1000");
    ASSERT_EQ(table.rows.size(), 1000u);
    EXPECT_EQ(table.rows[999], (std::vector<ImportCell>{{2, "x"}}));
    EXPECT_EQ(table.value(0, "b"), "x");
}

TEST(ReadImportFile, RefusesWhatCannotBeImported) {
    const std::string compound("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    struct Case {
        ImportFile file;
        std::string message;
    };
    const Case cases[] = {
        {{"staff.csv", ""}, "The file is empty."},
        {{"staff.csv", std::string(15 * 1024 * 1024 + 1, 'a')}, "The file is larger than 15 MB."},
        {{"staff.xls", "Name\nAsha\n"}, "Old .xls files are not supported. Save the file as .xlsx or .csv."},
        {{"staff.XLS", "Name\nAsha\n"}, "Old .xls files are not supported. Save the file as .xlsx or .csv."},
        {{"staff.csv", compound + std::string(600, '\0')},
         "Old .xls files are not supported. Save the file as .xlsx or .csv."},
        {{"staff.xlsx",
          compound + std::string(100, '\0') + std::string("E\0n\0c\0r\0y\0p\0t\0i\0o\0n\0I\0n\0f\0o\0", 28)},
         "Password-protected XLSX files are not supported."},
        {{"staff.csv", "Name,Salary\n"}, "The file needs a header row and at least one data row."},
        {{"staff.csv", "Name,Salary\n ,\n\n"}, "The file needs a header row and at least one data row."},
        {{"staff.xlsx", "Name,Salary\nAsha,1\n"}, "This XLSX file is not a valid ZIP-based workbook."},
        {{"staff.txt", std::string("PK\x03\x04x", 5)}, "This XLSX file is not a valid ZIP-based workbook."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(refusal(c.file), c.message) << c.file.name << " " << c.file.bytes.substr(0, 20);

    // The exact limit is accepted.
    std::string limit = "n\n" + std::string(15 * 1024 * 1024 - 2, 'a');
    EXPECT_EQ(readImportFile({"big.csv", limit}).rows.size(), 1u);
}

TEST(ReadImportFile, TellsWorkbooksFromCsvByNameOrZipHeader) {
    // A CSV whose first column is named "PK" is a CSV; four bytes of ZIP header are not a workbook
    // without a fifth.
    EXPECT_EQ(readImportFile({"data.csv", "PK,Name\n1,Asha\n"}).keys, (std::vector<std::string>{"pk", "name"}));
    EXPECT_EQ(refusal({"data.txt", std::string("PK\x03\x04", 4)}),
              "The file needs a header row and at least one data row.");

    const std::string workbook = test::buildZip({
        {"xl/workbook.xml", "<workbook><sheets><sheet/></sheets></workbook>"},
        {"xl/worksheets/sheet1.xml",
         "<worksheet><sheetData><row><c t=\"inlineStr\"><is><t>Name</t></is></c></row><row><c "
         "t=\"inlineStr\"><is><t>Asha</t></is></c></row></sheetData></worksheet>"},
    });
    for (const char* name : {"report.xls", "staff.csv", "staff"}) {
        ImportTable table = readImportFile({name, workbook});
        EXPECT_EQ(table.keys, std::vector<std::string>{"name"}) << name;
        EXPECT_EQ(test::denseRows(table), TextGrid{{"Asha"}}) << name;
    }
}

TEST(ReadImportFile, ReadsCsvInEveryEncodingAndSeparator) {
    const std::string expectedKeys[] = {"name", "amount", "note"};
    const TextGrid expectedRows = {{"Jos\xC3\xA9", "1,5", "a;b"}, {"\xE2\x82\xAC", "2", "line\nbreak"}};
    auto utf16 = [](const std::string& ascii) {
        std::string out = "\xFF\xFE";
        for (char c : ascii) {
            if (c == '\x01') {
                out += std::string("\xE9\0", 2);
            } else if (c == '\x02') {
                out += std::string("\xAC\x20", 2);
            } else {
                out += c;
                out += '\0';
            }
        }
        return out;
    };
    const ImportFile files[] = {
        {"a.csv", "Name;Amount;Note\r\nJos\xC3\xA9;\"1,5\";\"a;b\"\r\n\xE2\x82\xAC;2;\"line\nbreak\"\r\n"},
        {"a.csv", "\xEF\xBB\xBFName,Amount,Note\nJos\xC3\xA9,\"1,5\",a;b\n\xE2\x82\xAC,2,\"line\nbreak\""},
        {"a.txt", "Name\tAmount\tNote\nJos\xE9\t1,5\ta;b\n\x80\t2\t\"line\nbreak\"\n"},
        {"a.tsv", utf16("Name,Amount,Note\r\nJos\x01,\"1,5\",a;b\r\n\x02,2,\"line\nbreak\"\r\n")},
    };
    for (const ImportFile& file : files) {
        ImportTable table = readImportFile(file);
        EXPECT_EQ(table.keys, std::vector<std::string>(std::begin(expectedKeys), std::end(expectedKeys)));
        EXPECT_EQ(test::denseRows(table), expectedRows) << file.bytes;
    }
}

} // namespace
} // namespace tallivant
