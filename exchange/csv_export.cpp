#include "csv_export.h"

#include "core/file_system.h"
#include "core/format.h"
#include "core/json.h"
#include "core/record_store.h"
#include "output_file.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <type_traits>
#include <variant>

namespace tallivant {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Reads a text as a floating-point number the way a spreadsheet-minded reader does: surrounding
// white space, an optional sign, then NaN, Infinity or a decimal mantissa with an optional exponent.
// Nothing for anything else (thousands separators included).
std::optional<double> readDouble(std::string_view text) {
    std::string_view s = trim(text);
    std::string_view word = s;
    bool negative = false;
    if (!word.empty() && (word[0] == '+' || word[0] == '-')) {
        negative = word[0] == '-';
        word.remove_prefix(1);
    }
    if (word == "NaN") return std::numeric_limits<double>::quiet_NaN();
    if (word == "Infinity") return negative ? -HUGE_VAL : HUGE_VAL;
    double d = 0;
    if (!readPlainNumber(s, d)) return std::nullopt;
    return d;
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
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::int64_t>) {
                char buf[24];
                auto res = std::to_chars(buf, buf + sizeof buf, v);
                out.append(buf, res.ptr);
            } else if constexpr (std::is_same_v<T, double>) {
                if (std::isfinite(v)) out += formatDouble(v);
            } else if constexpr (std::is_same_v<T, Date>) {
                appendText(out, dateText(v));
            } else if constexpr (std::is_same_v<T, std::string>) {
                appendText(out, v);
            }
            // No value: an empty field.
        },
        value);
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

    // CSV files stay in English whatever the interface language.
    const Translator english;
    std::vector<CsvValue> row;
    row.reserve(headers.size());
    for (const Record& record : records) {
        row.clear();
        if (table.numberPrefix) row.emplace_back(record.text("number"));
        for (const FieldDef& field : table.fields) {
            if (isNumericKind(field.type))
                row.emplace_back(numericEntry(record.get(field.key)));
            else
                row.emplace_back(displayValue(store, record, field.key, english));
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

void writeTextFile(const std::string& path, std::string_view text, bool replaceReadOnly) {
    writeOutputFile(path, text, replaceReadOnly);
}

} // namespace tallivant
