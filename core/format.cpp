/*
 * Turns stored values into the text people see, and typed amounts into doubles. displayValue picks
 * the format from the field's definition, while formatValue goes by the type the cell holds; in
 * both, money and plain numbers end in formatNumber. recordTitle and displayValue call each other,
 * so a reference shows its target's title. parseNumber works the other way, from text to number,
 * and reports unreadable text as NaN rather than throwing.
 */
#include "format.h"

#include "record_store.h"
#include "text.h"
#include "translate.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <type_traits>
#include <variant>

namespace tallivant {

// The document's settings win over the application's definition for the symbol. Any decimals
// setting other than the number 2, or none at all, gives amounts without decimals.
MoneyFormat moneyFormat(const RecordMap& settings, const AppDefinition& app) {
    MoneyFormat f;
    const Value* currency = settings.find("currency");
    f.symbol = currency ? valueText(*currency) : app.currency;
    const Value* decimals = settings.find("decimals");
    // A number equal to 2 (also written 2.0 by another tool); the text "2" is not a number.
    f.decimals = (decimals && isNumber(*decimals) && readNumber(*decimals) == 2.0) ? 2 : 0;
    return f;
}

MoneyFormat moneyFormat(const RecordStore& store) {
    return moneyFormat(store.settings(), store.definition());
}

// Rounds and groups on decimal text. With no decimals, 1234.5 becomes "1234" plus a dropped '5',
// is rounded to "1235" and grouped to "1,235". The sign is set aside first, so ties move away from
// zero: -2.5 gives "-3".
std::string formatNumber(double value, int decimals) {
    if (std::isnan(value)) return "NaN";
    const bool negative = value < 0;
    if (std::isinf(value)) return negative ? "-Infinity" : "Infinity";
    double x = std::fabs(value);
    if (decimals < 0) decimals = 0;

    // Print far more digits than asked and round by hand: the exact binary value then decides,
    // and an exact tie goes up, as fixed-point conversion in the other tools our users compare
    // against does (0.125 → 0.13, 2.5 → 3).
    char buf[400];
    // The largest double has 309 digits before the point, so with the point, the 30 extra digits
    // and the terminator the buffer has room for up to 59 decimals.
    std::snprintf(buf, sizeof buf, "%.*f", decimals + 30, x);
    std::string s = buf;
    std::size_t point = s.find('.');
    std::string intPart = s.substr(0, point);
    std::string frac = s.substr(point + 1, static_cast<std::size_t>(decimals));
    // The first dropped digit settles the rounding; later digits cannot change which side of the
    // half it is on, and an exact half goes up.
    bool roundUp = s[point + 1 + static_cast<std::size_t>(decimals)] >= '5';
    if (roundUp) {
        std::string digits = intPart + frac;
        int i = static_cast<int>(digits.size()) - 1;
        while (i >= 0) {
            if (digits[static_cast<std::size_t>(i)] == '9') {
                digits[static_cast<std::size_t>(i)] = '0';
                --i;
            } else {
                ++digits[static_cast<std::size_t>(i)];
                break;
            }
        }
        // The carry ran through nothing but nines, so the number grows by a digit. 9.99 at one
        // decimal has the digits "99", which turn into "00" and then "100".
        if (i < 0) digits.insert(0, 1, '1');
        // Split from the right, because the fraction keeps its length while the whole part may
        // have grown: "100" with one decimal becomes "10" and "0".
        intPart = digits.substr(0, digits.size() - frac.size());
        frac = digits.substr(digits.size() - frac.size());
    }

    std::string grouped;
    const std::size_t n = intPart.size();
    for (std::size_t i = 0; i < n; ++i) {
        // A comma goes wherever a multiple of three digits remains: for 1234567 before the 2 and
        // the 5.
        if (i > 0 && (n - i) % 3 == 0) grouped += ',';
        grouped += intPart[i];
    }
    std::string out = negative ? "-" : "";
    out += grouped;
    if (decimals > 0) {
        out += '.';
        out += frac;
    }
    return out;
}

std::string formatMoney(double value, const MoneyFormat& money) {
    return money.symbol + " " + formatNumber(value, money.decimals);
}

std::string formatPlainNumber(double value) {
    // 1500 shows as "1,500" and 2.5 as "2.50". NaN and infinities count as not whole, but
    // formatNumber returns their words before it looks at the decimals.
    bool whole = std::isfinite(value) && value == std::floor(value);
    return formatNumber(value, whole ? 0 : 2);
}

namespace {
const char* const kShortMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kLongMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
} // namespace

std::string formatDate(const std::optional<Date>& date) {
    if (!date) return {};
    char buf[48];
    // The month indexes the name table, so it must be 1 to 12; monthYear relies on the same range.
    std::snprintf(buf, sizeof buf, "%02d %s %d", date->day, kShortMonths[date->month - 1], date->year);
    return buf;
}

std::string monthYear(const Date& date) {
    return std::string(kLongMonths[date.month - 1]) + " " + std::to_string(date.year);
}

std::string displayValue(const RecordStore& store, const Record& record, std::string_view key, const Translator& tr) {
    const Value& v = record.get(key);
    // The record's number is shown as stored, before any field lookup, so no grouping or type
    // format touches it.
    if (key == "number") return valueText(v);
    const TableDef* table = findTable(store.definition(), record.table);
    const FieldDef* field = table ? fieldByKey(*table, key) : nullptr;
    std::string text = valueText(v);
    // A value with empty text stays blank whatever the field's type, so an unset amount does not
    // show as a formatted zero.
    if (!field || text.empty()) return text;

    switch (field->type) {
    case FieldType::number: {
        double n = readNumber(v);
        // Years must not be grouped: 2024 in a field whose label contains "year" shows as "2024",
        // not "2,024". The test uses the untranslated label, and numbers outside 1900 to 2200 are
        // formatted as usual.
        if (lowerText(field->label).find("year") != std::string::npos && n >= 1900 && n <= 2200)
            return std::to_string(static_cast<long long>(std::round(n)));
        return formatPlainNumber(n);
    }
    case FieldType::money:
        return formatMoney(readNumber(v), moneyFormat(store));
    case FieldType::percent:
        return formatPlainNumber(readNumber(v)) + "%";
    case FieldType::date:
        return formatDate(readDate(v));
    case FieldType::choice:
        return tr(text);
    case FieldType::ref: {
        if (!field->refTable) return {};
        const Record* target = store.find(*field->refTable, text);
        // A reference whose target no longer exists shows as blank. If the target's title field is
        // itself a reference, the lookup goes on to that record.
        return target ? recordTitle(store, target, tr) : std::string();
    }
    case FieldType::toggle: {
        const bool* b = std::get_if<bool>(&v);
        return tr((b && *b) ? "Yes" : "No");
    }
    default:
        return text;
    }
}

std::string recordTitle(const RecordStore& store, const Record* record, const Translator& tr) {
    if (!record) return {};
    const TableDef* table = findTable(store.definition(), record->table);
    std::string title = table ? displayValue(store, *record, table->titleField, tr) : std::string();
    // No record gives an empty string, but a record with a blank title, or one whose table is
    // unknown, gives the "(untitled)" text.
    return title.empty() ? tr("(untitled)") : title;
}

std::string formatValue(const Cell& value, bool money, const MoneyFormat& format, const Translator& tr) {
    auto number = [&](double d) { return money ? formatMoney(d, format) : formatPlainNumber(d); };
    // The money flag affects only the two numeric types; dates ignore it and text is looked up in
    // the interface language.
    return std::visit(
        [&](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return {};
            else if constexpr (std::is_same_v<T, std::int64_t>)
                return number(static_cast<double>(v));
            else if constexpr (std::is_same_v<T, double>)
                return number(v);
            else if constexpr (std::is_same_v<T, Date>)
                return formatDate(v);
            else
                return tr(v);
        },
        value);
}

namespace {

bool isLetterByte(char c) {
    // Bytes of non-ASCII characters count too, so "руб." is an abbreviation like "Rs.".
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0x80;
}

// Without a leading currency abbreviation written with a dot ("Rs. 1,500", "Dhs.250"): its dot
// would otherwise read as a decimal point and turn 1,500 into 1.5.
std::string_view withoutAbbreviation(std::string_view t) {
    std::size_t i = 0;
    while (i < t.size() && isLetterByte(t[i]))
        ++i;
    // Only a dot directly after the letters counts. "Rs. 1,500" becomes "1,500", while "Rs 1,500"
    // is returned whole and loses its letters later in parseNumber. ".5" has no letters in front
    // and keeps its point.
    if (i == 0 || i >= t.size() || t[i] != '.') return t;
    return trim(t.substr(i + 1));
}

} // namespace

// Strips the closing dash, brackets and currency abbreviation, keeps only digits, separators and
// signs, decides which separator is the decimal one, then checks the shape before converting.
// Anything between the digits is dropped silently, so callers that must refuse "12abc" need
// isTypedNumber first.
double parseNumber(std::string_view input) {
    const double kNaN = std::nan("");
    // "1,500/-": the dash closes the amount on Indian and Pakistani bills, it is not a minus.
    const auto withoutClosingDash = [](std::string_view v) {
        return v.ends_with("/-") ? trim(v.substr(0, v.size() - 2)) : v;
    };
    std::string_view t = withoutClosingDash(trim(input));
    if (t.empty()) return kNaN;
    // The abbreviation may also stand before the brackets: "Rs.(300)", "Rs (300)".
    if (t.back() == ')' && t.front() != '(') {
        std::size_t i = 0;
        while (i < t.size() && isLetterByte(t[i]))
            ++i;
        std::string_view rest = i > 0 ? t.substr(i) : t;
        if (rest.starts_with('.')) rest.remove_prefix(1);
        rest = trim(rest);
        if (i > 0 && rest.starts_with('(')) t = rest;
    }
    const bool parenthesised = t.size() >= 2 && t.front() == '(' && t.back() == ')';
    // The abbreviation may stand inside the brackets of a negative amount: "(Rs. 300)".
    if (parenthesised) t = trim(t.substr(1, t.size() - 2));
    // The closing dash is looked for again because it may stand inside the brackets: "(1,500/-)".
    t = withoutClosingDash(withoutAbbreviation(t));
    if (t.empty() && !parenthesised) return kNaN;

    std::string s;
    for (char c : t) {
        if (c == '(' || c == ')') continue;
        if ((c >= '0' && c <= '9') || c == '.' || c == ',' || c == '+' || c == '-') s += c;
    }
    if (s.empty()) return kNaN;

    const std::size_t lastComma = s.rfind(',');
    const std::size_t lastDot = s.rfind('.');
    auto removeAll = [](std::string& str, char c) { str.erase(std::remove(str.begin(), str.end(), c), str.end()); };
    // With both separators present, the later one is the decimal point: "1,500.25" and "1.500,25"
    // both give 1500.25.
    if (lastComma != std::string::npos && lastDot != std::string::npos) {
        if (lastComma < lastDot) {
            removeAll(s, ',');
        } else {
            removeAll(s, '.');
            std::replace(s.begin(), s.end(), ',', '.');
        }
    } else if (lastComma != std::string::npos) {
        std::size_t first = s.find(',');
        bool twoParts = first == lastComma;
        // A lone comma followed by fewer than three digits is a decimal comma: "12,5" gives 12.5,
        // while "1,500" gives 1500. A dot without commas stays a decimal point, so "1.500" is 1.5.
        if (twoParts && s.size() - lastComma - 1 < 3) {
            s[lastComma] = '.';
        } else {
            removeAll(s, ',');
        }
    }

    double value = 0;
    if (!s.empty()) {
        // ^[+-]?(\d+\.?\d*|\.\d+)$
        std::size_t i = 0;
        bool negative = false;
        if (s[0] == '+' || s[0] == '-') {
            negative = s[0] == '-';
            ++i;
        }
        std::size_t intDigits = 0, fracDigits = 0;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
            ++i, ++intDigits;
        bool point = false;
        if (i < s.size() && s[i] == '.') {
            point = true;
            ++i;
            while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
                ++i, ++fracDigits;
        }
        // Refuses what the filter let through in the wrong place: a sign between digits ("1-2"), a
        // second point ("1.2.3") or a point without digits.
        if (i != s.size() || (intDigits == 0 && (!point || fracDigits == 0))) return kNaN;
        // from_chars does not accept a leading plus, so either sign is cut off here and a minus is
        // applied after the conversion.
        std::string_view body = std::string_view(s).substr(negative || s[0] == '+' ? 1 : 0);
        if (body.back() == '.') body.remove_suffix(1);
        auto res = std::from_chars(body.data(), body.data() + body.size(), value);
        if (res.ec == std::errc::result_out_of_range) {
            // Without an exponent only a long whole part overflows; a value too small for a double
            // (only zeros before its first digit after the point) is zero, not "no number".
            auto wholeEnd = body.begin() + static_cast<std::ptrdiff_t>(intDigits);
            if (std::any_of(body.begin(), wholeEnd, [](char c) { return c != '0'; })) return kNaN;
            value = 0;
        }
        if (negative) value = -value;
        if (std::isinf(value)) return kNaN;
    }
    // Brackets make the amount negative whatever sign stands inside them: "(300)" and "(-300)"
    // both give -300.
    if (parenthesised) value = -std::fabs(value);
    return value;
}

} // namespace tallivant
