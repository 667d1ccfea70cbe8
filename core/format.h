#pragma once

#include "date.h"
#include "report_table.h"
#include "schema.h"
#include "translate.h"

#include <optional>
#include <string>

namespace tallivant {

class RecordStore;

struct MoneyFormat {
    std::string symbol;
    int decimals = 0; // 0 or 2
};

// From the settings: "currency" as text (the declaration's symbol when absent; an empty text stays
// empty) and 2 decimals only when "decimals" is the integer 2.
MoneyFormat moneyFormat(const RecordMap& settings, const AppDefinition& app);
MoneyFormat moneyFormat(const RecordStore& store);

// Grouped with "," and "." whatever the language; ties round away from zero.
std::string formatNumber(double value, int decimals);
std::string formatMoney(double value, const MoneyFormat& money);
// 0 decimals when whole, else 2.
std::string formatPlainNumber(double value);
// "05 Mar 2025"; nothing gives "".
std::string formatDate(const std::optional<Date>& date);
// "March 2025".
std::string monthYear(const Date& date);

// The display text of one entry of a record, by its field's kind; choices and yes/no through `tr`.
std::string displayValue(const RecordStore& store, const Record& record, std::string_view key, const Translator& tr);
// The display value of the table's title field, "(untitled)" when empty, "" without a record.
std::string recordTitle(const RecordStore& store, const Record* record, const Translator& tr);
// The display text of a computed value (figures, report cells, dashboard values); words through `tr`.
std::string formatValue(const Cell& value, bool money, const MoneyFormat& format, const Translator& tr);

// The lenient reader of typed and imported numbers ("1.234,50", "(300)", "Rs 1,000", "Rs. 1,500/-");
// NaN when the text holds no number.
double parseNumber(std::string_view text);

} // namespace tallivant
