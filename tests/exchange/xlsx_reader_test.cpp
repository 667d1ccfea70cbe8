/*
 * Checks the reading of XLSX workbooks, from the ZIP archive through the XML parts to rows of
 * text, and on to the import table made from them. Most tests build a small valid workbook,
 * replace one part and compare the rows or the error message. Others feed in damaged archives and
 * small files that unfold into huge ones, and expect the message of the limit that stops them.
 * Style tests rely on a fixed list of cell formats that cells pick by number.
 */
#include "core/errors.h"
#include "exchange/import_file.h"
#include "exchange/xlsx_reader.h"
#include "import_tables.h"
#include "zip_writer.h"

#include <functional>
#include <gtest/gtest.h>

namespace tallivant {
namespace {

using test::buildZip;
using test::ZipEntry;
using Grid = TextGrid;

// The namespaces of the workbook elements and of the r:id attribute that ties a sheet to its
// relationship.
const char* const kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char* const kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

std::string sheetXml(const std::string& rows) {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><worksheet xmlns=\"") + kMain +
           "\"><sheetData>" + rows + "</sheetData></worksheet>";
}

// A workbook as a spreadsheet program writes it, each part replaceable by a test.
struct Book {
    std::string workbook = std::string("<workbook xmlns=\"") + kMain + "\" xmlns:r=\"" + kRel +
                           "\"><sheets><sheet name=\"Staff\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    // Optional parts are left out of the archive when they hold nothing, so resetting this one
    // gives a workbook without relationships.
    std::optional<std::string> rels = std::string("<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/"
                                                  "sheet1.xml\"/></Relationships>");
    std::optional<std::string> strings;
    std::optional<std::string> styles;
    std::string sheetPath = "xl/worksheets/sheet1.xml";
    std::string sheet = sheetXml("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Name</t></is></c></row>");
    std::vector<ZipEntry> extra;

    // The order matters to tests that pick entries by index. With no strings or styles set, 1 is
    // the workbook, 2 the relationships and 3 the sheet. Extra entries come last and do not shift
    // these.
    std::vector<ZipEntry> entries() const {
        std::vector<ZipEntry> e = {{"[Content_Types].xml", "<Types/>"}, {"xl/workbook.xml", workbook}};
        if (rels) e.push_back({"xl/_rels/workbook.xml.rels", *rels});
        if (strings) e.push_back({"xl/sharedStrings.xml", *strings});
        if (styles) e.push_back({"xl/styles.xml", *styles});
        e.push_back({sheetPath, sheet});
        e.insert(e.end(), extra.begin(), extra.end());
        return e;
    }
    std::string zip() const { return buildZip(entries()); }
};

// Styles whose cell formats are, by number: 0 general, 1 built-in date 14, 2 the custom code given.
std::string stylesWith(const std::string& customCode) {
    // The code is pasted into an XML attribute, so quotes in it must arrive already escaped. It is
    // entered under the number 164, which the third cell format refers to.
    return "<styleSheet><numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"" + customCode +
           "\"/></numFmts><cellXfs count=\"3\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/>"
           "</cellXfs></styleSheet>";
}

// Gives the error message, or a fixed word when the bytes were read, so a file wrongly accepted
// shows up as a plain text difference. Other kinds of exception pass through and fail the test.
std::string refusal(const std::string& bytes) {
    try {
        readXlsxRows(bytes);
    } catch (const ImportError& e) {
        return e.what();
    }
    return "(read)";
}

TEST(XlsxReader, ReadsEveryKindOfCell) {
    Book book;
    // The second string is split into formatted runs. Their texts are joined in order, and the
    // phonetic text is added as well, which gives Rich textph.
    book.strings = "<sst><si><t>Asha</t></si><si><r><rPr><b/></rPr><t>Rich</t></r><r><t xml:space=\"preserve\"> "
                   "</t></r><r><t>text</t></r><rPh><t>ph</t></rPh></si><si><t xml:space=\"preserve\">  padded "
                   "</t></si></sst>";
    // Shared strings are named by index, with blanks around it allowed: 1 still finds the second
    // string. The index 9, past the end of the list, and the x, which is no number, give empty
    // cells instead of an error.
    book.sheet = sheetXml("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v> 1 </v></c>"
                          "<c r=\"C1\" t=\"s\"><v>2</v></c><c r=\"D1\" t=\"s\"><v>9</v></c>"
                          "<c r=\"E1\" t=\"s\"><v>x</v></c></row>"
                          "<row r=\"2\"><c r=\"A2\" t=\"b\"><v>1</v></c><c r=\"B2\" t=\"b\"><v>0</v></c>"
                          "<c r=\"C2\" t=\"e\"><v>#DIV/0!</v></c><c r=\"D2\"><f>1+1</f><v>2</v></c>"
                          "<c r=\"E2\" t=\"str\"><v><![CDATA[a<b]]></v></c>"
                          "<c r=\"F2\" t=\"inlineStr\"><is><t>in</t><r><t>line</t></r></is></c></row>");
    // An error value reads as empty, and a formula cell gives its stored result, 2, not its
    // formula. Padding inside a shared string is kept at this stage.
    EXPECT_EQ(readXlsxRows(book.zip()),
              (Grid{{"Asha", "Rich textph", "  padded ", "", ""}, {"TRUE", "FALSE", "", "2", "a<b", "inline"}}));
}

TEST(XlsxReader, PlacesSparseCellsByReferenceAndDropsBlankRows) {
    Book book;
    book.sheet = sheetXml("<row><c r=\"B1\"><v>b</v></c><c r=\"D1\"><v>d</v></c></row>"
                          "<row><c r=\"A2\"><v> </v></c></row><row/>"
                          // Without references the running column counts on; a later cell at a
                          // column replaces an earlier one; blank cells past the last column taken
                          // are ignored.
                          "<row><c><v>1</v></c><c><v>2</v></c><c r=\"A4\"><v>3</v></c><c><v>4</v></c>"
                          "<c r=\"XFE4\"><v> </v></c><c r=\"ZZZZZZZ4\"><v></v></c></row>"
                          "<row><c r=\"aa5\"><v>lower</v></c><c r=\"9\"><v>no letter</v></c></row>");
    Grid rows = readXlsxRows(book.zip());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"", "b", "", "d"}));
    // The cells 1 and 2 fill columns A and B. Then A4 goes back and puts 3 in A, and the cell
    // after it counts on from there, so 4 replaces the 2 in B.
    EXPECT_EQ(rows[1], (std::vector<std::string>{"3", "4"}));
    // Column AA is the 27th, at index 26, and lower case letters count the same. The reference 9
    // has no letters, so its cell takes the next column, 27, which makes 28 cells.
    ASSERT_EQ(rows[2].size(), 28u);
    EXPECT_EQ(rows[2][26], "lower");
    EXPECT_EQ(rows[2][27], "no letter");
}

TEST(XlsxReader, TurnsDateAndTimeStyledNumbersIntoTheirText) {
    struct Case {
        std::string code;
        std::string value;
        std::string text;
    };
    // Day numbers count from 1899-12-30, so 1 is the day after it and 45292 is 2024-01-01; a
    // fraction is cut off. The last day taken is 2958465, the end of the year 9999, and 2958467
    // stays a number. Letters inside quotes or a bracketed locale do not make a format a date.
    const Case cases[] = {
        {"dd/mm/yyyy", "45292", "2024-01-01"},
        {"dd/mm/yyyy", "45292.99", "2024-01-01"},
        {"mmm", "45292", "2024-01-01"},
        {"[$-409]d\\-mmm\\-yy;@", "45292", "2024-01-01"},
        {"#,##0 &quot;days&quot;", "45292", "45292"},
        {"0.00", "45292", "45292"},
        {"dd/mm/yyyy", "text", "text"},
        {"dd/mm/yyyy", "2958467", "2958467"},
        {"dd/mm/yyyy", "2958465", "9999-12-31"},
        {"dd/mm/yyyy", "1", "1899-12-31"},
        {"dd/mm/yyyy", "-1", "1899-12-29"},
        // A time of day or a duration shows as hours and minutes, not as the date 1899-12-30.
        {"h:mm", "0.375", "09:00"},
        {"h:mm AM/PM", "0.75", "18:00"},
        {"hh:mm:ss", "0.999999", "00:00"},
        {"mm:ss", "0.5", "12:00"},
        {"[h]:mm", "1.5", "36:00"},
        {"[H]:MM:SS", "1.5", "36:00"},
        {"[mm]:ss", "1.5", "12:00"},
        {"[m]", "0.5", "12:00"},
        {"h:mm", "1.25", "06:00"},
        {"h:mm", "-0.5", "-0.5"},
        {"[h]:mm", "0.0006944", "00:01"},
        {"d/m/yy h:mm", "45292.5", "2024-01-01"},
    };
    for (const Case& c : cases) {
        Book book;
        book.styles = stylesWith(c.code);
        // Style 2 is the place of the custom code in the list that stylesWith writes.
        book.sheet = sheetXml("<row><c r=\"A1\" s=\"2\"><v>" + c.value + "</v></c></row>");
        Grid rows = readXlsxRows(book.zip());
        // Stops the test when no row came back, since the next line reads the first one.
        ASSERT_EQ(rows.size(), 1u) << c.code;
        EXPECT_EQ(rows[0][0], c.text) << c.code << " " << c.value;
    }
}

TEST(XlsxReader, BuiltInFormatsAndThe1904System) {
    Book book;
    // Cells refer to these formats by position from 0, so s 2 means number 20, a time of day, and
    // s 3 means 46, where hours run past a day: 1.25 days are 30:00. The fifth format names no
    // number format and leaves its cell a plain number.
    book.styles = "<styleSheet><cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"20\"/>"
                  "<xf numFmtId=\"46\"/><xf/><xf numFmtId=\"57\"/></cellXfs></styleSheet>";
    // The last two cells name style 9, which is not in the list, and x, which is no number. Both
    // are read as unstyled.
    const std::string row = "<row><c s=\"0\"><v>45292</v></c><c s=\"1\"><v>45292</v></c><c s=\"2\"><v>0.5</v></c>"
                            "<c s=\"3\"><v>1.25</v></c><c s=\"4\"><v>45292</v></c><c s=\"5\"><v>45292</v></c>"
                            "<c s=\"9\"><v>45292</v></c><c s=\"x\"><v>45292</v></c></row>";
    book.sheet = sheetXml(row);
    EXPECT_EQ(readXlsxRows(book.zip()),
              (Grid{{"45292", "2024-01-01", "12:00", "30:00", "45292", "2024-01-01", "45292", "45292"}}));

    // The 1904 date system starts 1462 days later, so 45292 moves from 2024-01-01 to 2028-01-02.
    // The flag is written in capitals here and must still be understood.
    book.workbook = std::string("<workbook xmlns:r=\"") + kRel + "\"><workbookPr date1904=\"TRUE\"/><sheets>" +
                    "<sheet r:id=\"rId1\"/></sheets></workbook>";
    EXPECT_EQ(readXlsxRows(book.zip())[0][1], "2028-01-02");
}

TEST(XlsxReader, FindsTheFirstSheetThroughItsRelationship) {
    Book book;
    // The elements carry a prefix, which must not hide them. The sheet listed first refers to
    // rId7, though rId1 would come first by number.
    book.workbook = std::string("<x:workbook xmlns:x=\"") + kMain + "\" xmlns:r=\"" + kRel +
                    "\"><x:sheets><x:sheet r:id=\"rId7\"/><x:sheet r:id=\"rId1\"/></x:sheets></x:workbook>";
    // The relationship rId1 points to a sheet that is not in the archive, so taking the first
    // relationship instead of the first sheet's would fail.
    book.rels = "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/>"
                "<Relationship Id=\"rId7\" Target=\"worksheets/sheet3.xml\"/></Relationships>";
    book.sheetPath = "xl/worksheets/sheet3.xml";
    EXPECT_EQ(readXlsxRows(book.zip()), (Grid{{"Name"}}));

    // A target with a leading slash counts from the root of the archive, while the one above is
    // relative to the xl folder.
    book.rels = "<Relationships><Relationship Id=\"rId7\" Target=\"/xl/worksheets/sheet3.xml\"/></Relationships>";
    EXPECT_EQ(readXlsxRows(book.zip()), (Grid{{"Name"}}));

    // Without relationships the first sheet is sheet1.xml.
    book.rels.reset();
    book.sheetPath = "xl/worksheets/sheet1.xml";
    EXPECT_EQ(readXlsxRows(book.zip()), (Grid{{"Name"}}));
    // Only a second sheet is left in the archive. The reader does not go looking for it but names
    // the part it needed.
    book.sheetPath = "xl/worksheets/sheet2.xml";
    EXPECT_EQ(refusal(book.zip()), "The XLSX file is missing xl/worksheets/sheet1.xml.");
}

TEST(XlsxReader, NormalisesEntryNames) {
    EXPECT_EQ(normalisePath("/xl/./worksheets/../workbook.xml"), "xl/workbook.xml");
    EXPECT_EQ(normalisePath("//a//b/"), "a/b");
    // Steps above the root are dropped, so a path cannot lead out of the archive.
    EXPECT_EQ(normalisePath("../../a"), "a");
    // A backslash is an ordinary character of the name, not a separator.
    EXPECT_EQ(normalisePath("a\\b"), "a\\b");

    std::vector<ZipEntry> entries = Book().entries();
    // This is the workbook entry. Names in the archive are normalised as well, so it is still
    // found as xl/workbook.xml.
    entries[1].name = "/xl/./worksheets/../workbook.xml";
    EXPECT_EQ(readXlsxRows(buildZip(entries)), (Grid{{"Name"}}));
}

TEST(XlsxReader, StoredEntriesByteOrderMarksAndUnreadEncryptedEntries) {
    Book book;
    // The byte order mark stands before the XML declaration, where it must be skipped for the
    // sheet to parse.
    book.sheet = "\xEF\xBB\xBF" + book.sheet;
    // An encrypted embedded object is never read, so it does not stop the import.
    book.extra.push_back({"xl/embeddings/object1.bin", "secret", 8, 1});
    // All entries but the encrypted one are switched to method 0, which in a ZIP means stored
    // without compression.
    std::vector<ZipEntry> entries = book.entries();
    for (ZipEntry& e : entries)
        if (e.name != "xl/embeddings/object1.bin") e.method = 0;
    EXPECT_EQ(readXlsxRows(buildZip(entries)), (Grid{{"Name"}}));
}

TEST(XlsxReader, RefusesBrokenAndHostileArchives) {
    const std::string good = Book().zip();
    // Starts each case from a fresh valid workbook and hands its entries over to be changed, so
    // the change is the only reason for the refusal.
    auto withEntries = [](auto change) {
        std::vector<ZipEntry> entries = Book().entries();
        change(entries);
        return buildZip(entries);
    };
    auto sheetEntry = [](std::vector<ZipEntry>& e) -> ZipEntry& { return e[3]; };
    // At 33 MiB this is just over the 32 MiB a single entry may reach, while as blanks it packs
    // into very little.
    const std::string bomb(33 * 1024 * 1024, ' ');
    std::string badDirectory = good;
    // Searching from the back finds the last header of the central directory, the sheet's.
    badDirectory[badDirectory.rfind("PK\x01\x02")] = 'X';
    std::string badLocal = good;
    // The search starts at 1 to pass the header at the very start of the file, so it damages the
    // second entry, the workbook, which the reader has to open.
    badLocal[badLocal.find("PK\x03\x04", 1)] = 'X';
    std::string shortDirectory = good;
    // The end record claims more directory than the file holds: its offset points near the end.
    shortDirectory[shortDirectory.size() - 6] = static_cast<char>(shortDirectory.size() - 30);
    shortDirectory[shortDirectory.size() - 5] = static_cast<char>((shortDirectory.size() - 30) >> 8);
    shortDirectory[shortDirectory.size() - 4] = 0;
    shortDirectory[shortDirectory.size() - 3] = 0;

    struct Case {
        const char* what;
        std::string bytes;
        std::string message;
    };
    // The cases follow the reader inwards, from the end record through the directory and the
    // entries to the XML of each part. Counts are checked as stated: an empty archive that claims
    // 4097 entries is refused for the claim, and the valid book has four entries where the end
    // record says six.
    const Case cases[] = {
        {"not a ZIP", "Name,Salary\nAsha,100\n", "This XLSX file is not a valid ZIP-based workbook."},
        {"shorter than an end record", "PK\x05\x06", "This XLSX file is not a valid ZIP-based workbook."},
        {"too many entries", buildZip({}, {4097, ""}), "This XLSX workbook contains too many archive entries."},
        {"fewer entries than counted", buildZip(Book().entries(), {6, ""}), "The XLSX archive is truncated."},
        {"directory past the end", shortDirectory, "The XLSX archive is truncated."},
        {"damaged directory", badDirectory, "The XLSX archive directory is damaged."},
        {"directory header past the end", withEntries([&](auto& e) { sheetEntry(e).commentLength = 200; }),
         "The XLSX archive directory is truncated."},
        {"declared entry over 32 MiB",
         withEntries([&](auto& e) { sheetEntry(e).declaredSize = 32u * 1024 * 1024 + 1; }),
         "An XLSX archive entry expands beyond the safe limit."},
        {"declared total over 64 MiB", withEntries([&](auto& e) {
             // Three images of 30 MiB each stay under the limit for one entry but together declare
             // 90. Their real content is one byte, so it is the declared sizes that are added up,
             // even for parts that are never read.
             for (int i = 0; i < 3; ++i)
                 e.push_back({"xl/media/image" + std::to_string(i) + ".png", "x", 0, 0, 30u * 1024 * 1024});
         }),
         "This XLSX workbook expands beyond the safe limit."},
        {"zip bomb", withEntries([&](auto& e) {
             // The entry declares 1000 bytes but unpacks to 33 MiB, so the limit has to hold
             // during unpacking and not only against the declared size.
             sheetEntry(e).data = bomb;
             sheetEntry(e).declaredSize = 1000;
         }),
         "An XLSX archive entry expands beyond the safe limit."},
        {"encrypted part", withEntries([&](auto& e) { sheetEntry(e).flags = 1; }),
         "Password-protected XLSX files are not supported."},
        {"damaged local header", badLocal, "The XLSX archive contains a damaged file entry."},
        {"entry data past the end", withEntries([&](auto& e) { sheetEntry(e).declaredCompressed = 1u << 24; }),
         "The XLSX archive entry is truncated."},
        {"unsupported method", withEntries([&](auto& e) { sheetEntry(e).method = 12; }),
         "This XLSX file uses an unsupported ZIP compression method."},
        {"damaged deflate data",
         withEntries([&](auto& e) { sheetEntry(e).stored = std::string("\xff\xff\xff\xff", 4); }),
         "The XLSX file contains a damaged part."},
        {"deflate data cut short",
         withEntries([&](auto& e) { sheetEntry(e).stored = test::deflateRaw(std::string(5000, 'a')).substr(0, 4); }),
         "The XLSX file contains a damaged part."},
        {"missing workbook", withEntries([](auto& e) { e[1].name = "xl/book.xml"; }),
         "The XLSX file is missing xl/workbook.xml."},
        {"no sheet", withEntries([](auto& e) { e[1].data = "<workbook><sheets/></workbook>"; }),
         "No worksheet was found in this XLSX file."},
        {"doctype", withEntries([&](auto& e) { sheetEntry(e).data = "<!doctype x [<!ENTITY a \"b\">]><x/>"; }),
         "The XLSX file contains unsupported XML declarations."},
        {"entity in shared strings", withEntries([](auto& e) {
             // Entity declarations are refused in any mix of capitals, and in other parts than the
             // sheet too.
             e.push_back({"xl/sharedStrings.xml", "<sst><!EnTiTy a 'b'><si/></sst>"});
         }),
         "The XLSX file contains unsupported XML declarations."},
        {"invalid workbook XML", withEntries([](auto& e) { e[1].data = "<workbook><sheets>"; }),
         "The XLSX file contains invalid workbook metadata."},
        {"invalid relationships", withEntries([](auto& e) { e[2].data = "<Relationships"; }),
         "The XLSX file contains invalid workbook relationships."},
        {"invalid worksheet", withEntries([&](auto& e) { sheetEntry(e).data = ""; }),
         "The XLSX file contains invalid first worksheet."},
        {"invalid styles", withEntries([](auto& e) {
             e.push_back({"xl/styles.xml", "<a></b>"});
         }),
         "The XLSX file contains invalid styles."},
        {"nesting without end", withEntries([&](auto& e) {
             // A hundred thousand nested elements could exhaust the stack of a parser that calls
             // itself for each level. The closing tags are all there, so no unclosed element
             // explains the refusal.
             std::string deep;
             for (int i = 0; i < 100000; ++i)
                 deep += "<row>";
             for (int i = 0; i < 100000; ++i)
                 deep += "</row>";
             sheetEntry(e).data = deep;
         }),
         "The XLSX file contains invalid first worksheet."},
    };
    // The name of the case is printed on a mismatch, as several cases share one message.
    for (const Case& c : cases)
        EXPECT_EQ(refusal(c.bytes), c.message) << c.what;
}

TEST(XlsxReader, CapsTheBytesAllPartsProduceTogether) {
    // Each part declares a few bytes but holds 30 MiB: together they pass the 64 MiB cap.
    const std::string padding(30 * 1024 * 1024, ' ');
    // The three padded parts come to 90 MiB, while each stays under the 32 MiB allowed for one
    // entry. The padding stands between elements, so the XML remains valid.
    Book book;
    book.workbook = std::string("<workbook xmlns:r=\"") + kRel + "\"><sheets><sheet r:id=\"rId1\"/></sheets>" +
                    padding + "</workbook>";
    book.rels =
        "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/>" + padding + "</Relationships>";
    book.strings = "<sst>" + padding + "</sst>";
    std::vector<ZipEntry> entries = book.entries();
    // With 10 bytes declared for each entry the check of declared sizes passes, which leaves the
    // running total of unpacked bytes to stop the reading.
    for (ZipEntry& e : entries)
        e.declaredSize = 10;
    EXPECT_EQ(refusal(buildZip(entries)), "This XLSX file is too large to open safely.");
}

TEST(XlsxReader, ImportTakesAtMost200000RowsCountingTheHeader) {
    auto workbook = [](int rows) {
        std::string xml;
        xml.reserve(static_cast<std::size_t>(rows) * 30);
        for (int i = 0; i < rows; ++i)
            xml += "<row><c t=\"b\"><v>1</v></c></row>";
        Book book;
        book.sheet = sheetXml(xml);
        return ImportFile{"big.xlsx", book.zip()};
    };
    // The first row becomes the keys, so 200000 rows in the sheet leave 199999 rows of data.
    EXPECT_EQ(readImportFile(workbook(200000)).rows.size(), 199999u);
    try {
        // One row more is refused as a whole; the file is not cut to the limit.
        readImportFile(workbook(200001));
        FAIL() << "read";
    } catch (const ImportError& e) {
        EXPECT_STREQ(e.what(), "The file has more than 200000 rows.");
    }
}

TEST(XlsxReader, RowsOfOneFarCellStaySmall) {
    // A header out at the last column taken (ALL) and rows of one cell there: 1,000 keys, one text
    // per row.
    std::string xml = "<row><c r=\"ALL1\"><v>far</v></c></row>";
    // Starts at 2 below the header in row 1, which makes 19999 rows of data.
    for (int i = 2; i <= 20000; ++i)
        xml += "<row><c r=\"ALL" + std::to_string(i) + "\"><v>1</v></c></row>";
    Book book;
    book.sheet = sheetXml(xml);
    ImportTable table = readImportFile({"far.xlsx", book.zip()});
    // The header has text only in its last cell, but the columns before it get keys too, so that a
    // cell's column number stays its index into the keys.
    ASSERT_EQ(table.keys.size(), 1000u);
    EXPECT_EQ(table.keys.back(), "far");
    ASSERT_EQ(table.rows.size(), 19999u);
    // A row holds just its one filled cell with its column, 999 counting from 0. Written out in
    // full, the table would need about 20 million texts.
    EXPECT_EQ(table.rows.back(), (std::vector<ImportCell>{{999, "1"}}));
}

// Small files that name huge work are refused with their limit's message before the work is done.
TEST(HostileImportFiles, AreRefusedByTheirLimit) {
    struct Case {
        const char* name;
        // Builds its file only when the case runs, so the large inputs are not all held at once.
        std::function<ImportFile()> file;
        std::string message;
    };
    // One MiB of text, stored once in the file but named by 70 rows. Counting the shared string
    // once would miss the 70 MB that the cells add up to.
    const std::string longText(1 << 20, 'a');
    const std::vector<Case> cases = {
        {"every cell names one long shared string",
         [&] {
             Book book;
             book.strings = "<sst><si><t>Name</t></si><si><t>" + longText + "</t></si></sst>";
             std::string xml = "<row><c t=\"s\"><v>0</v></c></row>";
             for (int i = 0; i < 70; ++i) // 70 MB of text from one megabyte
                 xml += "<row><c t=\"s\"><v>1</v></c></row>";
             book.sheet = sheetXml(xml);
             return ImportFile{"bomb.xlsx", book.zip()};
         },
         "The file's cells hold more than 64 MB of text."},
        {"text past the thousandth column of a workbook",
         [] {
             Book book;
             // ALM is the column right after ALL, the thousandth, so this is the nearest text that
             // must be refused.
             book.sheet =
                 sheetXml("<row><c><v>Name</v></c><c r=\"ALM1\"><v>far</v></c></row><row><c><v>x</v></c></row>");
             return ImportFile{"wide.xlsx", book.zip()};
         },
         "The file has more than 1,000 columns."},
        {"text past the thousandth column of a CSV",
         [] {
             // The thousand commas end the first thousand fields, so the last text falls into
             // field 1001.
             return ImportFile{"wide.csv", "name" + std::string(1000, ',') + "far\nAsha\n"};
         },
         "The file has more than 1,000 columns."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        try {
            readImportFile(k.file());
            // Lets the other cases run on, and the trace above names the one that was read.
            ADD_FAILURE() << "read";
        } catch (const ImportError& e) {
            EXPECT_EQ(std::string(e.what()), k.message);
        }
    }
    // A header followed by megabytes of empty fields is read in one pass as a table of the columns
    // an import takes.
    ImportTable commas = readImportFile({"commas.csv", "name" + std::string(4u << 20, ',') + "\nAsha\n"});
    // More than four million header fields are cut to the limit without an error, because the
    // fields past it are empty. Only text out there is refused.
    ASSERT_EQ(commas.keys.size(), kMaxImportColumns);
    EXPECT_EQ(commas.keys[0], "name");
    EXPECT_EQ(commas.value(0, "name"), "Asha");
}

TEST(XlsxReader, ImportTableCutsRowsToTheHeader) {
    Book book;
    book.strings = "<sst><si><t>Name</t></si><si><t>Name</t></si></sst>";
    // The header covers three columns, A to C, with nothing in B. The next rows have one cell
    // inside that width and one far outside it.
    book.sheet = sheetXml("<row><c t=\"s\"><v>0</v></c><c r=\"C1\" t=\"s\"><v>1</v></c></row>"
                          "<row><c r=\"B2\"><v> x </v></c></row>"
                          "<row><c r=\"Z3\"><v>only far right</v></c></row>");
    // The ending is accepted in capitals and for the macro-enabled kind of workbook.
    ImportTable table = readImportFile({"staff.XLSM", book.zip()});
    // Keys are lower case. An empty header cell is named after its position, column2, and a
    // repeated name gets a number, so every column can be told apart.
    EXPECT_EQ(table.keys, (std::vector<std::string>{"name", "column2", "name_2"}));
    // Text past the header's width is cut off without dropping the row, so the third row stays as
    // three empty texts. The blanks around x, which the reader itself would keep in a shared
    // string, are gone in the table.
    EXPECT_EQ(test::denseRows(table), (TextGrid{{"", "x", ""}, {"", "", ""}}));
}

} // namespace
} // namespace tallivant
