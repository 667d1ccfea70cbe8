#include "import_rows.h"

#include "core/controller.h"
#include "core/format.h"
#include "core/text.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace tallivant {

namespace {

std::uint32_t lowerCodePoint(std::uint32_t cp) {
    if (cp >= 'A' && cp <= 'Z') return cp + 32;
    if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) return cp + 32;
    if ((cp >= 0x100 && cp <= 0x137) || (cp >= 0x14A && cp <= 0x177)) return cp | 1;
    if (((cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E)) && (cp & 1)) return cp + 1;
    if (cp == 0x178) return 0xFF;
    if (cp >= 0x391 && cp <= 0x3A9 && cp != 0x3A2) return cp + 32;
    if (cp >= 0x410 && cp <= 0x42F) return cp + 32;
    if (cp >= 0x400 && cp <= 0x40F) return cp + 80;
    return cp;
}

// Lower case for names in Latin, Greek and Cyrillic letters, so that "ÖZIL" finds "Özil". Other
// characters stay as they are.
std::string lowerName(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        const std::size_t n = utf8SequenceLength(p, end);
        const auto b = [&](int i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(p[i])); };
        if (n == 2) {
            appendUtf8(out, lowerCodePoint(((b(0) & 0x1F) << 6) | (b(1) & 0x3F)));
        } else if (n == 1) {
            out += static_cast<char>(lowerCodePoint(b(0)));
        } else {
            out.append(p, n == 0 ? 1 : n);
        }
        p += n == 0 ? 1 : n;
    }
    return out;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Reads 1 to `most` digits (at least `least`) at `i`; gives the number and moves `i` past them.
std::optional<int> digits(std::string_view s, std::size_t& i, std::size_t least, std::size_t most) {
    std::size_t start = i;
    int value = 0;
    while (i < s.size() && isDigit(s[i]) && i - start < most) {
        value = value * 10 + (s[i] - '0');
        ++i;
    }
    if (i - start < least || (i < s.size() && isDigit(s[i]))) {
        i = start;
        return std::nullopt;
    }
    return value;
}

std::optional<Date> possible(int year, int month, int day) {
    if (year < 1000 || year > 9999 || !isValidDate(year, month, day)) return std::nullopt;
    return Date{year, month, day};
}

// Year first: four digits, then month and day behind `separators`, then the end, or "T" or white
// space (when `timeAllowed`) and anything.
std::optional<std::optional<Date>> yearFirst(std::string_view s, std::string_view separators) {
    std::size_t i = 0;
    auto year = digits(s, i, 4, 4);
    if (!year || i >= s.size() || separators.find(s[i]) == std::string_view::npos) return std::nullopt;
    ++i;
    auto month = digits(s, i, 1, 2);
    if (!month || i >= s.size() || separators.find(s[i]) == std::string_view::npos) return std::nullopt;
    ++i;
    auto day = digits(s, i, 1, 2);
    if (!day) return std::nullopt;
    if (i < s.size() && s[i] != 'T' && !isSpace(s[i])) return std::nullopt;
    return possible(*year, *month, *day);
}

std::optional<std::optional<Date>> dayFirst(std::string_view s) {
    const std::string_view separators = "/-.";
    std::size_t i = 0;
    auto first = digits(s, i, 1, 2);
    if (!first || i >= s.size() || separators.find(s[i]) == std::string_view::npos) return std::nullopt;
    ++i;
    auto second = digits(s, i, 1, 2);
    if (!second || i >= s.size() || separators.find(s[i]) == std::string_view::npos) return std::nullopt;
    ++i;
    auto year = digits(s, i, 2, 4);
    if (!year) return std::nullopt;
    if (i < s.size() && !isSpace(s[i])) return std::nullopt;
    int day = *first, month = *second;
    if (month > 12 && day <= 12) std::swap(day, month);
    return possible(*year > 99 ? *year : *year + 2000, month, day);
}

std::optional<Date> inWords(std::string_view s) {
    static const char* const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                          "jul", "aug", "sep", "oct", "nov", "dec"};
    std::string text = lowerText(s);
    std::replace(text.begin(), text.end(), ',', ' ');
    std::optional<int> year, month, day;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isSpace(text[i]))
            ++i;
        std::size_t start = i;
        while (i < text.size() && !isSpace(text[i]))
            ++i;
        std::string_view piece = std::string_view(text).substr(start, i - start);
        if (piece.empty()) break;
        if (!month && piece.size() >= 3) {
            auto found = std::find(std::begin(kMonths), std::end(kMonths), piece.substr(0, 3));
            if (found != std::end(kMonths)) {
                month = static_cast<int>(found - std::begin(kMonths)) + 1;
                continue;
            }
        }
        std::size_t n = 0;
        while (n < piece.size() && isDigit(piece[n]))
            ++n;
        std::string_view suffix = piece.substr(n);
        if (n == 0 || n > 4 ||
            !(suffix.empty() || suffix == "st" || suffix == "nd" || suffix == "rd" || suffix == "th"))
            continue;
        int number = 0;
        for (std::size_t k = 0; k < n; ++k)
            number = number * 10 + (piece[k] - '0');
        if (n == 4 && !year)
            year = number;
        else if (number >= 1 && number <= 31 && !day)
            day = number;
    }
    if (!year || !month || !day) return std::nullopt;
    return possible(*year, *month, *day);
}

// The records of a table by their lower-cased title; the first in store order wins.
std::unordered_map<std::string, std::string> titleIndex(const AppController& controller, const std::string& table) {
    std::unordered_map<std::string, std::string> index;
    const Translator english;
    for (const Record& record : controller.store().table(table))
        index.emplace(lowerName(recordTitle(controller.store(), &record, english)), record.id);
    return index;
}

// The export puts an apostrophe before a text that a spreadsheet would run as a formula; reading
// the file back takes it off again, so that a phone "+92 300 ..." survives the round trip.
std::string_view withoutFormulaGuard(std::string_view text) {
    if (text.size() >= 2 && text[0] == '\'' && std::string_view("=+-@\t\r").find(text[1]) != std::string_view::npos)
        return text.substr(1);
    return text;
}

} // namespace

std::optional<Date> parseImportDate(std::string_view input) {
    const std::string_view s = trim(input);
    if (s.empty()) return std::nullopt;
    if (auto date = yearFirst(s, "-")) return *date;
    if (auto date = dayFirst(s)) return *date;
    if (auto date = yearFirst(s, "/.")) return *date;
    return inWords(s);
}

FieldMapping mapColumns(const TableDef& table, const std::vector<std::string>& keys) {
    std::vector<std::string> forms;
    forms.reserve(keys.size());
    for (const std::string& key : keys)
        forms.push_back(keyForm(key));
    FieldMapping mapping;
    for (const FieldDef& field : table.fields) {
        const std::string label = keyForm(field.label);
        const std::string key = keyForm(field.key);
        auto column =
            std::find_if(forms.begin(), forms.end(), [&](const std::string& f) { return f == label || f == key; });
        mapping.push_back(column == forms.end() ? std::nullopt : std::optional<std::size_t>(column - forms.begin()));
    }
    return mapping;
}

ImportResult importRows(AppController& controller, const TableDef& table, const ImportTable& rows) {
    const FieldMapping mapping = mapColumns(table, rows.keys);
    std::unordered_map<std::string, std::unordered_map<std::string, std::string>> titles;
    for (std::size_t f = 0; f < table.fields.size(); ++f) {
        const FieldDef& field = table.fields[f];
        if (mapping[f] && field.type == FieldType::ref && field.refTable && !titles.count(*field.refTable))
            titles.emplace(*field.refTable, titleIndex(controller, *field.refTable));
    }

    ImportResult result;
    result.records.reserve(rows.rows.size());
    // Why rows were skipped, each reason with its count, in the order first met.
    std::vector<std::pair<std::string, std::size_t>> skipped;
    std::size_t skippedRows = 0;
    std::size_t unknownChoices = 0;
    std::vector<std::pair<std::string, std::size_t>> adjusted;
    // One change for the whole file: a save that fails takes every record of it back out of the
    // store, so what the screen shows is what is on disk.
    AppController::Change change = controller.begin();
    for (std::size_t r = 0; r < rows.rows.size(); ++r) {
        Record record = controller.newRecord(table.key);
        for (std::size_t f = 0; f < table.fields.size(); ++f) {
            if (!mapping[f]) continue;
            const FieldDef& field = table.fields[f];
            const std::string_view text = withoutFormulaGuard(trim(rows.value(r, *mapping[f])));
            if (text.empty()) continue;
            switch (field.type) {
            case FieldType::number:
            case FieldType::money:
            case FieldType::percent: {
                const double n = parseNumber(text);
                record.values.set(field.key, std::isnan(n) ? 0.0 : n);
                break;
            }
            case FieldType::date:
                if (auto date = parseImportDate(text)) record.values.set(field.key, dateText(*date));
                break;
            case FieldType::ref: {
                if (!field.refTable) break;
                const auto& index = titles.at(*field.refTable);
                auto found = index.find(lowerName(text));
                if (found != index.end()) record.values.set(field.key, found->second);
                break;
            }
            case FieldType::toggle: {
                const std::string word = lowerText(text);
                record.values.set(field.key, word == "yes" || word == "true" || word == "1" || word == "y");
                break;
            }
            default:
                record.values.set(field.key, std::string(text));
            }
        }
        std::optional<std::string> note = table.adjustImported ? table.adjustImported(record) : std::nullopt;
        // The same check as a record typed in, except that a choice matching no option is kept.
        const CheckResult checked = change.tryPut(record, CheckOptions{.keepUnknownChoices = true}, true);
        if (checked.refusal) {
            ++skippedRows;
            std::string reason = *checked.refusal;
            for (std::string_view end : {".", "\u3002", "\u0964", "\u06d4"})
                if (reason.ends_with(end)) reason.resize(reason.size() - end.size());
            auto known = std::find_if(skipped.begin(), skipped.end(), [&](const auto& s) { return s.first == reason; });
            if (known == skipped.end())
                skipped.emplace_back(std::move(reason), 1);
            else
                ++known->second;
            continue;
        }
        if (checked.keptUnknownChoice) ++unknownChoices;
        if (note) {
            auto known =
                std::find_if(adjusted.begin(), adjusted.end(), [&](const auto& a) { return a.first == *note; });
            if (known == adjusted.end())
                adjusted.emplace_back(std::move(*note), 1);
            else
                ++known->second;
        }
        result.records.push_back(std::move(record));
        ++result.created;
    }
    change.commit();

    if (skippedRows > 0) {
        std::string reasons;
        for (const auto& [reason, n] : skipped) {
            std::string item = controller.translate("{reason} ({n})", {{"reason", reason}, {"n", std::to_string(n)}});
            reasons =
                reasons.empty() ? item : controller.translate("{list}, {item}", {{"list", reasons}, {"item", item}});
        }
        result.notes.push_back(skippedRows == 1
                                   ? controller.translate("1 row was skipped: {reasons}.", {{"reasons", reasons}})
                                   : controller.translate("{n} rows were skipped: {reasons}.",
                                                          {{"n", std::to_string(skippedRows)}, {"reasons", reasons}}));
    }
    if (unknownChoices > 0)
        result.notes.push_back(
            controller.translate("Rows with a value that is none of its field's choices, kept as written: {n}.",
                                 {{"n", std::to_string(unknownChoices)}}));
    for (const auto& [note, n] : adjusted)
        result.notes.push_back(controller.translate(note, {{"n", std::to_string(n)}}));
    return result;
}

std::string importMessage(const AppController& controller, const TableDef& table, const ImportResult& result) {
    std::string message = controller.translator().sentence("Imported {n} {what}.", countLabel(table, result.created),
                                                           {{"n", std::to_string(result.created)}});
    for (const std::string& note : result.notes)
        message += " " + note;
    return message;
}

std::string importFromPath(AppController& controller, const TableDef& table, const std::string& path) {
    const ImportTable rows = readImportPath(path);
    return importMessage(controller, table, importRows(controller, table, rows));
}

} // namespace tallivant
