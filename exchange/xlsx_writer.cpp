/*
 * Turns a report table into the bytes of an .xlsx workbook, built wholly in memory. reportXlsx
 * passes the rows in display order to a SheetBuilder, which appends cell XML to one string and
 * numbers the rows as it goes. The finished sheet and the small parts around it then go through
 * ZipBuilder, which deflates each one and notes it in a central directory. Styles are linked by
 * position: the number written into a cell is an index into the cellXfs list of stylesXml, so the
 * Style enum and that list must change together.
 */
#include "xlsx_writer.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <string_view>
#include <vector>
#include <zlib.h>

namespace tallivant {

namespace {

// --- A ZIP archive of deflated entries, as the Open Packaging Conventions want -----------------

void put16(std::string& out, std::uint32_t v) {
    // ZIP stores integers low byte first, whatever the byte order of the machine: 0x0800 goes out
    // as 00 08.
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

// The low half goes first, so the signature 0x04034b50 comes out as 50 4b 03 04, which begins with
// the letters "PK".
void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// Negative window bits ask zlib for a raw deflate stream without its own header and checksum,
// because a ZIP entry carries its CRC and sizes in its headers.
std::string deflated(std::string_view data) {
    z_stream zs{};
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::bad_alloc();
    // deflateBound gives the worst-case size, so one deflate call with Z_FINISH has room for
    // everything and no loop for growing the buffer is needed.
    std::string out(deflateBound(&zs, static_cast<uLong>(data.size())), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&zs, Z_FINISH);
    // The stream is released before the result is checked, so the throw below does not leak zlib's
    // state.
    out.resize(zs.total_out);
    deflateEnd(&zs);
    if (result != Z_STREAM_END) throw std::runtime_error("deflate failed");
    return out;
}

// Collects the archive in two strings that grow side by side: m_body holds each local header with
// its data, m_directory the matching directory records. Readers find entries through the
// directory, so both must describe an entry with the same values.
class ZipBuilder {
public:
    void add(const std::string& name, std::string_view data) {
        // The checksum covers the original bytes, not the packed ones; a reader compares it after
        // inflating.
        const std::uint32_t crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
        const std::string packed = deflated(data);
        // The offset must be taken before the header is appended. The first entry starts at 0;
        // after "[Content_Types].xml" (19 bytes) the second starts at 30 + 19 + the packed size.
        const std::uint32_t offset = static_cast<std::uint32_t>(m_body.size());
        // Local header: version 2.0, UTF-8 names (bit 11), deflate, a fixed 1 Jan 1980 time.
        put32(m_body, 0x04034b50);
        put16(m_body, 20);
        put16(m_body, 0x0800);
        put16(m_body, 8);
        put16(m_body, 0);
        // The date packs day 1 into the low five bits and month 1 above them, with year 0 standing
        // for 1980. No clock is read, so the bytes do not depend on when the report is made.
        put16(m_body, 0x21);
        put32(m_body, crc);
        // Packing before writing the header means both sizes are known here, so no data descriptor
        // has to follow the data.
        put32(m_body, static_cast<std::uint32_t>(packed.size()));
        put32(m_body, static_cast<std::uint32_t>(data.size()));
        put16(m_body, static_cast<std::uint32_t>(name.size()));
        put16(m_body, 0);
        m_body += name;
        m_body += packed;

        // The directory record repeats the local header's fields and adds the offset that leads
        // back to it.
        put32(m_directory, 0x02014b50);
        put16(m_directory, 20);
        put16(m_directory, 20);
        put16(m_directory, 0x0800);
        put16(m_directory, 8);
        put16(m_directory, 0);
        put16(m_directory, 0x21);
        put32(m_directory, crc);
        put32(m_directory, static_cast<std::uint32_t>(packed.size()));
        put32(m_directory, static_cast<std::uint32_t>(data.size()));
        put16(m_directory, static_cast<std::uint32_t>(name.size()));
        put16(m_directory, 0); // extra
        put16(m_directory, 0); // comment
        put16(m_directory, 0); // disk
        put16(m_directory, 0); // internal attributes
        put32(m_directory, 0); // external attributes
        put32(m_directory, offset);
        m_directory += name;
        ++m_count;
    }

    // Joins bodies, directory and end record. The body is moved out and the directory is not
    // cleared, so call this once, after the last add.
    std::string finish() {
        std::string out = std::move(m_body);
        // Measured before the directory is appended: the size of all bodies is exactly where the
        // directory begins.
        const std::uint32_t start = static_cast<std::uint32_t>(out.size());
        out += m_directory;
        put32(out, 0x06054b50);
        put16(out, 0);
        put16(out, 0);
        // The count is written twice, for this disk and for the whole archive; they are equal
        // because there is only one disk.
        put16(out, m_count);
        put16(out, m_count);
        put32(out, static_cast<std::uint32_t>(m_directory.size()));
        put32(out, start);
        put16(out, 0);
        return out;
    }

private:
    std::string m_body;
    std::string m_directory;
    std::uint32_t m_count = 0;
};

// --- The workbook's parts ---------------------------------------------------------------------

// Text as XML character data. Characters XML 1.0 cannot hold (most control characters) are
// dropped: Excel refuses a file with them.
std::string xmlText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (ch) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            // Only control bytes are dropped here. Bytes from 0x80 up pass unchanged, so UTF-8
            // sequences stay whole.
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') break;
            out += ch;
        }
    }
    return out;
}

// Column letters form a base-26 count without a zero digit, hence the n - 1 in both steps. Index
// 25 gives "Z"; index 26 starts with n = 27, yields 'A', goes on with n = 1 and yields "AA".
std::string columnName(std::size_t index) {
    std::string name;
    for (std::size_t n = index + 1; n > 0; n = (n - 1) / 26)
        name.insert(name.begin(), static_cast<char>('A' + (n - 1) % 26));
    return name;
}

// Days since 30 Dec 1899, the spreadsheet epoch (1900 date system with its leap-year quirk).
long long serialDay(const Date& d) {
    auto daysFromCivil = [](long long y, unsigned m, unsigned day) {
        // Years are counted from March, so January and February belong to the year before and a
        // leap day falls at the very end.
        y -= m <= 2;
        const long long era = (y >= 0 ? y : y - 399) / 400;
        const unsigned yoe = static_cast<unsigned>(y - era * 400);
        // Gives the days before the month, counted from March, plus the day. For 1 April the month
        // number is 1, (153 + 2) / 5 is 31, and 31 days of March have passed.
        const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + day - 1;
        const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        return era * 146097 + static_cast<long long>(doe) - 719468;
    };
    // The constant 719468 cancels out in this difference. 1 March 1900 gives 61, as in Excel,
    // whose calendar also counts a 29 February 1900.
    return daysFromCivil(d.year, static_cast<unsigned>(d.month), static_cast<unsigned>(d.day)) -
           daysFromCivil(1899, 12, 30);
}

// The shortest text that reads back as the same double: 34596.77, not 34596.769999999997.
std::string numberText(double v) {
    // The shortest form of a double takes at most 24 characters, so the buffer is large enough.
    // to_chars ignores the locale and writes a decimal point, as the XML needs.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, result.ptr);
}

// Style indexes of styles.xml below.
enum Style { kPlain = 0, kBold = 1, kMoney = 2, kMoneyBold = 3, kDate = 4 };

// Any moneyDecimals other than 2 gives the format without decimals. Custom format ids start at 164
// because lower ones are reserved for built-in formats. The five xf entries of cellXfs stand in
// the order of the Style enum.
std::string stylesXml(int moneyDecimals) {
    const std::string money = moneyDecimals == 2 ? "#,##0.00" : "#,##0";
    return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
           "\n"
           R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
           R"(<numFmts count="2"><numFmt numFmtId="164" formatCode=")" +
           money +
           R"("/><numFmt numFmtId="165" formatCode="dd mmm yyyy"/></numFmts>)"
           R"(<fonts count="2"><font><sz val="11"/><name val="Calibri"/></font>)"
           R"(<font><b/><sz val="11"/><name val="Calibri"/></font></fonts>)"
           R"(<fills count="2"><fill><patternFill patternType="none"/></fill>)"
           R"(<fill><patternFill patternType="gray125"/></fill></fills>)"
           R"(<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>)"
           R"(<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>)"
           R"(<cellXfs count="5">)"
           R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>)"
           R"(<xf numFmtId="0" fontId="1" fillId="0" borderId="0" xfId="0" applyFont="1"/>)"
           R"(<xf numFmtId="164" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>)"
           R"(<xf numFmtId="164" fontId="1" fillId="0" borderId="0" xfId="0" applyNumberFormat="1" applyFont="1"/>)"
           R"(<xf numFmtId="165" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>)"
           R"(</cellXfs><cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>)"
           R"(</styleSheet>)";
}

// Writes rows strictly from top to bottom; m_row is the 1-based number of the next row. The report
// is held by reference and must outlive the builder.
class SheetBuilder {
public:
    explicit SheetBuilder(const ReportTable& report)
        : m_report(report) {}

    void textRow(const std::vector<std::string>& texts, bool bold) {
        openRow();
        for (std::size_t i = 0; i < texts.size(); ++i)
            textCell(i, texts[i], bold);
        closeRow();
    }

    void cellRow(const std::vector<Cell>& row, bool bold) {
        openRow();
        // Cells beyond the last header are dropped, in totals and set-apart rows too. A cell that
        // matches no branch is left out, and its neighbours keep their places because each cell
        // names its own reference.
        for (std::size_t i = 0; i < row.size() && i < m_report.headers.size(); ++i) {
            const bool money = m_report.moneyColumns.contains(static_cast<int>(i));
            const std::string ref = columnName(i) + std::to_string(m_row);
            if (const auto* s = std::get_if<std::string>(&row[i])) {
                textCell(i, *s, bold);
            } else if (const auto* d = std::get_if<Date>(&row[i])) {
                // Dates have a single style, so bold has no effect on them.
                m_xml += "<c r=\"" + ref + "\" s=\"" + std::to_string(kDate) + "\"><v>" +
                         std::to_string(serialDay(*d)) + "</v></c>";
            } else if (isNumberCell(row[i])) {
                const double v = std::holds_alternative<double>(row[i])
                                     ? std::get<double>(row[i])
                                     : static_cast<double>(std::get<std::int64_t>(row[i]));
                if (!std::isfinite(v)) continue; // no cell: a spreadsheet has no NaN
                // A number in a money column of the totals row gets style 3, the same number in a
                // body row style 2.
                const int style = money ? (bold ? kMoneyBold : kMoney) : (bold ? kBold : kPlain);
                m_xml += "<c r=\"" + ref + "\" s=\"" + std::to_string(style) + "\"><v>" + numberText(v) + "</v></c>";
            }
        }
        closeRow();
    }

    // Skips a row number without writing a row element; the gap shows as a blank row. With a
    // header, three body rows and totals in row 5, the next heading lands in row 7.
    void emptyRow() { ++m_row; }

    // The cols element has to precede sheetData and may not be empty, so it is left out when there
    // are no headers.
    std::string finish() const {
        std::string cols;
        for (std::size_t i = 0; i < m_report.headers.size(); ++i)
            cols += "<col min=\"" + std::to_string(i + 1) + "\" max=\"" + std::to_string(i + 1) +
                    "\" width=\"18\" customWidth=\"1\"/>";
        return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
               "\n"
               R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)" +
               (cols.empty() ? std::string() : "<cols>" + cols + "</cols>") + "<sheetData>" + m_xml +
               "</sheetData></worksheet>";
    }

private:
    const ReportTable& m_report;
    std::string m_xml;
    std::size_t m_row = 1;

    void openRow() { m_xml += "<row r=\"" + std::to_string(m_row) + "\">"; }
    void closeRow() {
        m_xml += "</row>";
        ++m_row;
    }
    // The inlineStr type keeps the text in the cell itself, so no shared strings part is needed,
    // and has "=A1" read as text. xml:space keeps leading and trailing spaces.
    void textCell(std::size_t column, const std::string& text, bool bold) {
        if (text.empty()) return;
        m_xml += "<c r=\"" + columnName(column) + std::to_string(m_row) + "\" t=\"inlineStr\"" +
                 (bold ? " s=\"" + std::to_string(kBold) + "\"" : std::string()) + "><is><t xml:space=\"preserve\">" +
                 xmlText(text) + "</t></is></c>";
    }
};

// Excel refuses sheet names over 31 characters or with []:*?/\ in them.
std::string sheetTitle(std::string_view name) {
    std::string out;
    std::size_t characters = 0;
    for (char ch : name) {
        if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) { // the first byte of a character
            // The limit counts characters, not bytes. Stopping only at the first byte of the 32nd
            // character never cuts a UTF-8 sequence in half.
            if (characters == 31) break;
            ++characters;
        }
        out += std::string_view("[]:*?/\\").find(ch) != std::string_view::npos ? '-' : ch;
    }
    return out.empty() ? "Sheet1" : out;
}

} // namespace

std::string reportXlsx(const ReportTable& report, const std::string& sheetName, int moneyDecimals) {
    SheetBuilder sheet(report);
    sheet.textRow(report.headers, true);
    for (const auto& row : report.rows)
        sheet.cellRow(row, false);
    if (report.totalsRow) sheet.cellRow(*report.totalsRow, true);
    // Set-apart rows share the columns of the main table, including which ones are money. Without
    // such rows the heading is left out as well.
    if (report.aside && !report.aside->rows.empty()) {
        sheet.emptyRow();
        sheet.textRow({report.aside->heading}, true);
        for (const auto& row : report.aside->rows)
            sheet.cellRow(row, false);
    }

    ZipBuilder zip;
    zip.add(
        "[Content_Types].xml",
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        "\n"
        R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
        R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
        R"(<Default Extension="xml" ContentType="application/xml"/>)"
        R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
        R"(<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)"
        R"(<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>)"
        R"(</Types>)");
    zip.add(
        "_rels/.rels",
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        "\n"
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)"
        R"(</Relationships>)");
    // The sheet's rId1 is resolved through workbook.xml.rels, so the ids there must match. The
    // title is shortened before it is escaped: "A & B" counts as 5 characters, not as the 9 of its
    // escaped form.
    zip.add(
        "xl/workbook.xml",
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        "\n"
        R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
        R"(<sheets><sheet name=")" +
            xmlText(sheetTitle(sheetName)) + R"(" sheetId="1" r:id="rId1"/></sheets></workbook>)");
    zip.add(
        "xl/_rels/workbook.xml.rels",
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        "\n"
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
        R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
        R"(</Relationships>)");
    // This name must agree with the content type override and the relationship target above.
    zip.add("xl/worksheets/sheet1.xml", sheet.finish());
    zip.add("xl/styles.xml", stylesXml(moneyDecimals));
    return zip.finish();
}

} // namespace tallivant
