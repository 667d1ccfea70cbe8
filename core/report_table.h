#pragma once

#include "date.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace tallivant {

// A computed value: a figure, a report cell, a dashboard value. Counts are integers; amounts,
// hours and days are doubles.
using Cell = std::variant<std::monostate, std::int64_t, double, Date, std::string>;

inline bool isNumberCell(const Cell& c) {
    return std::holds_alternative<std::int64_t>(c) || std::holds_alternative<double>(c);
}

// What a report or a detail table produces: shown on screen, printed and exported as CSV.
// Rows a report sets apart under their own heading, after its table and outside its total
// (people a bank sheet leaves for paying by hand). Same columns as the table.
struct ReportAside {
    std::string heading; // English
    std::vector<std::vector<Cell>> rows;
};

struct ReportTable {
    std::vector<std::string> headers;
    std::vector<std::vector<Cell>> rows;
    std::optional<std::vector<Cell>> totalsRow;
    std::set<int> moneyColumns;
    std::optional<ReportAside> aside = std::nullopt;
};

// A document to print, saying what to print and nothing about how.
struct PrintSection {
    std::optional<std::string> title;
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> rows;
    std::optional<std::vector<std::string>> totalsRow;
    std::set<int> rightAligned;
    // Columns whose cells never break across lines (dates); right-aligned ones (amounts and
    // numbers) never do either.
    std::set<int> keepWhole;
};

struct PrintDocument {
    std::string title;
    std::string subtitle;
    std::string meta;
    std::vector<std::pair<std::string, std::string>> info;
    std::vector<PrintSection> sections;
    std::vector<std::pair<std::string, std::string>> totals;
    std::vector<std::string> signatures;
};

} // namespace tallivant
