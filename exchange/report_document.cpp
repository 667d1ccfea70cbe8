#include "report_document.h"

#include "core/format.h"
#include "core/record_store.h"

namespace tallivant {

namespace {

// Exactly one text per header: short rows get empty cells, cells beyond the headers are dropped so
// that the printed table stays rectangular. Printed documents stay in English whatever the
// interface language, so the words go through the English translator.
std::vector<std::string> formatRow(const std::vector<Cell>& row, const ReportTable& report, const MoneyFormat& money) {
    std::vector<std::string> out(report.headers.size());
    for (std::size_t i = 0; i < out.size() && i < row.size(); ++i)
        out[i] = formatValue(row[i], report.moneyColumns.contains(static_cast<int>(i)), money, Translator{});
    return out;
}

} // namespace

PrintDocument reportToDocument(const std::string& title, const ReportTable& report, const RecordStore& store,
                               const std::string& subtitle, const std::string& note) {
    const MoneyFormat money = moneyFormat(store);
    PrintDocument doc;
    doc.title = title;
    doc.subtitle = subtitle;
    doc.meta = formatDate(store.today());
    if (!note.empty()) doc.meta += " · " + note;

    PrintSection section;
    section.headers = report.headers;
    section.rows.reserve(report.rows.size());
    for (const auto& row : report.rows)
        section.rows.push_back(formatRow(row, report, money));
    if (report.totalsRow) section.totalsRow = formatRow(*report.totalsRow, report, money);

    // A column reads as numeric when the body holds a number in it; a total alone does not make an
    // otherwise textual column right-aligned.
    for (std::size_t i = 0; i < report.headers.size(); ++i) {
        for (const auto& row : report.rows) {
            if (i < row.size() && isNumberCell(row[i])) {
                section.rightAligned.insert(static_cast<int>(i));
                break;
            }
        }
        for (const auto& row : report.rows) {
            if (i < row.size() && std::holds_alternative<Date>(row[i])) {
                section.keepWhole.insert(static_cast<int>(i));
                break;
            }
        }
    }
    if (report.aside) {
        PrintSection aside;
        aside.title = report.aside->heading;
        aside.headers = report.headers;
        for (const auto& row : report.aside->rows)
            aside.rows.push_back(formatRow(row, report, money));
        aside.rightAligned = section.rightAligned;
        aside.keepWhole = section.keepWhole;
        doc.sections.push_back(std::move(section));
        doc.sections.push_back(std::move(aside));
    } else {
        doc.sections.push_back(std::move(section));
    }
    return doc;
}

} // namespace tallivant
