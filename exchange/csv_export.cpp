#include "csv_export.h"

#include "core/file_system.h"
#include "core/format.h"
#include "core/json.h"
#include "core/record_store.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace tallivant {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Byte length of the Unicode white-space character (or byte order mark) that `s` starts with, 0 if
// none. Spreadsheets and our own number reading treat these as blanks around a number.
std::size_t spaceAtFront(std::string_view s) {
    if (s.empty()) return 0;
    auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char c = b(0);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
    if (c == 0xC2 && s.size() >= 2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
    if (s.size() < 3) return 0;
    if (c == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3; // U+1680
    if (c == 0xE2 && b(1) == 0x80 && ((b(2) >= 0x80 && b(2) <= 0x8A) || b(2) == 0xA8 || b(2) == 0xA9 || b(2) == 0xAF))
        return 3;                                            // U+2000..U+200A, U+2028, U+2029, U+202F
    if (c == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3; // U+205F
    if (c == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3; // U+3000
    if (c == 0xEF && b(1) == 0xBB && b(2) == 0xBF) return 3; // U+FEFF
    return 0;
}

std::size_t spaceAtBack(std::string_view s) {
    for (std::size_t n = 1; n <= 3 && n <= s.size(); ++n)
        if (spaceAtFront(s.substr(s.size() - n)) == n) return n;
    return 0;
}

std::string_view trimSpace(std::string_view s) {
    while (std::size_t n = spaceAtFront(s))
        s.remove_prefix(n);
    while (std::size_t n = spaceAtBack(s))
        s.remove_suffix(n);
    return s;
}

// Reads a text as a floating-point number the way a spreadsheet-minded reader does: surrounding
// white space, an optional sign, then NaN, Infinity or a decimal mantissa with an optional exponent.
// Nothing for anything else (thousands separators included).
std::optional<double> readDouble(std::string_view text) {
    std::string_view s = trimSpace(text);
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return std::nullopt;
    if (s == "NaN") return std::numeric_limits<double>::quiet_NaN();
    if (s == "Infinity") return negative ? -HUGE_VAL : HUGE_VAL;

    std::size_t i = 0;
    std::size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9')
        ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9')
            ++i, ++digits;
    }
    if (digits == 0) return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t expDigits = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9')
            ++i, ++expDigits;
        if (expDigits == 0) return std::nullopt;
    }
    if (i != s.size()) return std::nullopt;

    double d = 0;
    auto res = std::from_chars(s.data(), s.data() + s.size(), d);
    if (res.ec == std::errc::result_out_of_range) {
        // from_chars leaves `d` alone here: a negative exponent underflowed to zero, anything else
        // overflowed to infinity.
        std::size_t e = s.find_first_of("eE");
        d = (e != std::string_view::npos && s[e + 1] == '-') ? 0.0 : HUGE_VAL;
    } else if (res.ec != std::errc() || res.ptr != s.data() + s.size()) {
        return std::nullopt;
    }
    return negative ? -d : d;
}

bool startsLikeFormula(std::string_view s) {
    if (s.empty()) return false;
    char c = s.front();
    return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r';
}

void appendText(std::string& out, std::string_view s) {
    // A spreadsheet would run "=…", "+…", "-…" or "@…" as a formula; a leading quote makes it text.
    // Signed numbers are left alone so that they still read as numbers.
    const bool guard = startsLikeFormula(s) && !readDouble(s);
    const bool quote = s.find_first_of("\",\r\n") != std::string_view::npos;
    if (!quote) {
        if (guard) out += '\'';
        out += s;
        return;
    }
    out += '"';
    if (guard) out += '\'';
    std::size_t start = 0;
    for (std::size_t q = s.find('"'); q != std::string_view::npos; q = s.find('"', q + 1)) {
        out.append(s, start, q + 1 - start);
        out += '"';
        start = q + 1;
    }
    out.append(s, start);
    out += '"';
}

void appendField(std::string& out, const CsvValue& value) {
    switch (value.index()) {
    case 0:
        return;
    case 1: {
        char buf[24];
        auto res = std::to_chars(buf, buf + sizeof buf, std::get<std::int64_t>(value));
        out.append(buf, res.ptr);
        return;
    }
    case 2: {
        double d = std::get<double>(value);
        if (std::isfinite(d)) out += formatDouble(d);
        return;
    }
    case 3:
        appendText(out, dateText(std::get<Date>(value)));
        return;
    default:
        appendText(out, std::get<std::string>(value));
        return;
    }
}

void appendLine(std::string& out, const std::vector<CsvValue>& row) {
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (i > 0) out += ',';
        appendField(out, row[i]);
    }
    out += '\n';
}

void appendHeaderLine(std::string& out, const std::vector<std::string>& headers) {
    for (std::size_t i = 0; i < headers.size(); ++i) {
        if (i > 0) out += ',';
        appendText(out, headers[i]);
    }
    out += '\n';
}

// A numeric field exported as a plain double, so that spreadsheets can sum it; an entry that holds
// no number counts as 0 rather than leaving a hole in the column.
double numericEntry(const Value& v) {
    if (const auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
    if (const auto* d = std::get_if<double>(&v)) return *d;
    if (const auto* s = std::get_if<std::string>(&v)) return readDouble(*s).value_or(0.0);
    return 0.0;
}

} // namespace

std::string csvEscape(const CsvValue& value) {
    std::string out;
    appendField(out, value);
    return out;
}

std::string buildCsv(const std::vector<std::string>& headers, const std::vector<std::vector<CsvValue>>& rows) {
    std::string out(kByteOrderMark);
    appendHeaderLine(out, headers);
    for (const auto& row : rows)
        appendLine(out, row);
    return out;
}

std::string exportTableCsv(const TableDef& table, const RecordStore& store) {
    std::vector<std::string> headers;
    if (table.numberPrefix) headers.emplace_back("Number");
    for (const FieldDef& field : table.fields)
        headers.push_back(field.label);
    for (const DetailFigure& figure : table.figures)
        headers.push_back(figure.label);

    const RecordTable& records = store.table(table.key);
    std::string out(kByteOrderMark);
    out.reserve(records.size() * 96 + 256);
    appendHeaderLine(out, headers);

    std::vector<CsvValue> row;
    row.reserve(headers.size());
    for (const Record& record : records) {
        row.clear();
        if (table.numberPrefix) row.emplace_back(record.text("number"));
        for (const FieldDef& field : table.fields) {
            if (isNumericKind(field.type))
                row.emplace_back(numericEntry(record.get(field.key)));
            else
                row.emplace_back(displayValue(store, record, field.key));
        }
        for (const DetailFigure& figure : table.figures)
            row.push_back(figure.value ? figure.value(record, store) : CsvValue{});
        appendLine(out, row);
    }
    return out;
}

std::string reportCsv(const ReportTable& report) {
    // Dates and numbers need no conversion here: appendField writes a date as YYYY-MM-DD and keeps
    // numbers as they are.
    std::string out(kByteOrderMark);
    appendHeaderLine(out, report.headers);
    for (const auto& row : report.rows)
        appendLine(out, row);
    if (report.totalsRow) appendLine(out, *report.totalsRow);
    return out;
}

std::string tableFileName(const TableDef& table) {
    return table.key + ".csv";
}

std::string reportFileName(std::string_view title) {
    std::string out;
    bool inRun = false;
    for (char raw : title) {
        char c = (raw >= 'A' && raw <= 'Z') ? static_cast<char>(raw - 'A' + 'a') : raw;
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            out += c;
            inRun = false;
        } else if (!inRun) {
            out += '-';
            inRun = true;
        }
    }
    return out + ".csv";
}

void writeTextFile(const std::string& path, std::string_view text) {
    replaceFile(nativeFileSystem(), path, text);
}

} // namespace tallivant
