#include "xlsx_reader.h"

#include "core/date.h"
#include "core/errors.h"
#include "core/text.h"
#include "zip_archive.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <pugixml.hpp>

namespace tallivant {

namespace {

constexpr std::uint32_t kColumnReadLimit = 1048576;
constexpr double kLargestDayNumber = 2958466;
// Workbook parts nest a dozen levels at most. Far deeper nesting only makes the per-cell lookups
// below, which search all descendants, cost the square of the part's size.
constexpr int kMaxDepth = 64;

const char* localName(const char* name) {
    const char* colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
}

// True when the element name, without any namespace prefix, is `want`. Called for every node of
// a worksheet, so it compares in place instead of searching the name for a colon first.
bool localNameIs(const char* name, const char* want) {
    const char* n = name;
    const char* w = want;
    while (*w && *n == *w) {
        ++n;
        ++w;
    }
    if (!*w && !*n) return true;
    const char* colon = nullptr;
    for (const char* p = n; *p; ++p)
        if (*p == ':') colon = p;
    return colon && std::strcmp(colon + 1, want) == 0;
}

bool isNamed(pugi::xml_node node, const char* name) {
    return node.type() == pugi::node_element && localNameIs(node.name(), name);
}

// Calls `visit` for every node below `root` in document order; `visit` returns false to skip the
// node's children. Iterative, so deep trees cannot exhaust the stack.
template <typename Visit> void forEachBelow(pugi::xml_node root, Visit&& visit) {
    // Each step asks the tree as little as it can: every question is a call into the library.
    pugi::xml_node node = root.first_child();
    while (node) {
        if (visit(node)) {
            pugi::xml_node child = node.first_child();
            if (child) {
                node = child;
                continue;
            }
        }
        for (;;) {
            pugi::xml_node next = node.next_sibling();
            if (next) {
                node = next;
                break;
            }
            node = node.parent();
            if (node == root) return;
        }
    }
}

pugi::xml_node firstBelow(pugi::xml_node root, const char* name) {
    pugi::xml_node found;
    forEachBelow(root, [&](pugi::xml_node node) {
        if (found) return false;
        if (isNamed(node, name)) {
            found = node;
            return false;
        }
        return true;
    });
    return found;
}

// All text and CDATA content below the node.
void appendText(std::string& out, pugi::xml_node root) {
    pugi::xml_node first = root.first_child();
    if (!first) return;
    const pugi::xml_node_type type = first.type();
    if ((type == pugi::node_pcdata || type == pugi::node_cdata) && !first.next_sibling()) {
        out += first.value(); // the usual case: one piece of text
        return;
    }
    forEachBelow(root, [&](pugi::xml_node node) {
        if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) out += node.value();
        return true;
    });
}

// The text of every `name` element below the node, joined.
std::string joinedText(pugi::xml_node root, const char* name) {
    std::string out;
    forEachBelow(root, [&](pugi::xml_node node) {
        if (isNamed(node, name)) appendText(out, node);
        return true;
    });
    return out;
}

std::optional<long long> readInteger(std::string_view text) {
    text = trim(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    long long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

bool startsWithNoCase(const char* p, const char* end, std::string_view word) {
    if (static_cast<std::size_t>(end - p) < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        char c = p[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != word[i]) return false;
    }
    return true;
}

bool hasDeclarations(std::string_view text) {
    // Looks for the rare "!" rather than every "<".
    const char* p = text.data();
    const char* const end = p + text.size();
    while ((p = static_cast<const char*>(std::memchr(p, '!', static_cast<std::size_t>(end - p))))) {
        if (p > text.data() && (startsWithNoCase(p - 1, end, "<!DOCTYPE") || startsWithNoCase(p - 1, end, "<!ENTITY")))
            return true;
        ++p;
    }
    return false;
}

// An XML part with the text it was parsed from in place (the tree points into it).
struct XmlPart {
    std::string text;
    pugi::xml_document doc;
};

int depthOf(pugi::xml_node root) {
    int depth = 0, deepest = 0;
    pugi::xml_node node = root.first_child();
    while (node) {
        if (node.first_child()) {
            node = node.first_child();
            deepest = std::max(deepest, ++depth);
            if (deepest > kMaxDepth) return deepest;
            continue;
        }
        while (node && !node.next_sibling() && node != root) {
            node = node.parent();
            --depth;
        }
        if (!node || node == root) break;
        node = node.next_sibling();
    }
    return deepest;
}

// parseXmlPart: UTF-8 (malformed bytes replaced), no document type or entity declarations, then the
// element tree. Any parse error throws `invalid`, a message that names the part.
void parseXmlPart(XmlPart& part, std::string bytes, const char* invalid) {
    if (!isValidUtf8(bytes)) bytes = repairUtf8(bytes);
    part.text = std::move(bytes);
    if (hasDeclarations(part.text)) throw ImportError("The XLSX file contains unsupported XML declarations.");
    std::size_t skip = part.text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    const unsigned options = pugi::parse_default | pugi::parse_ws_pcdata_single;
    pugi::xml_parse_result result =
        part.doc.load_buffer_inplace(part.text.data() + skip, part.text.size() - skip, options, pugi::encoding_utf8);
    if (!result || depthOf(part.doc) > kMaxDepth) throw ImportError(invalid);
}

enum class CellFormat : unsigned char { plain, date, time, elapsedTime };

bool isBuiltInDate(long long id) {
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

CellFormat builtInFormat(long long id) {
    if (id == 46) return CellFormat::elapsedTime; // [h]:mm:ss
    if ((id >= 18 && id <= 21) || id == 45 || id == 47) return CellFormat::time;
    return isBuiltInDate(id) ? CellFormat::date : CellFormat::plain;
}

// What a custom number format shows. Literals, escaped characters and bracketed sections ([Red],
// [$-409]) say nothing about it; the letters left do. A code without year and day but with hours
// or seconds, or with an elapsed-time section ([h], [mm], [ss]), shows a time of day or a duration,
// which must not turn into the date 1899-12-30.
CellFormat customFormat(std::string_view code) {
    std::string kept;
    bool elapsed = false, elapsedHours = false;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '"') {
            std::size_t close = code.find('"', i + 1);
            i = close == std::string_view::npos ? code.size() : close;
        } else if (c == '\\') {
            ++i;
        } else if (c == '[') {
            std::size_t close = code.find(']', i + 1);
            std::string inside =
                lowerText(code.substr(i + 1, close == std::string_view::npos ? std::string_view::npos : close - i - 1));
            if (!inside.empty() && inside.find_first_not_of(inside[0]) == std::string::npos &&
                (inside[0] == 'h' || inside[0] == 'm' || inside[0] == 's'))
                elapsed = true;
            if (inside.starts_with("h")) elapsedHours = true;
            i = close == std::string_view::npos ? code.size() : close;
        } else {
            kept += c;
        }
    }
    kept = lowerText(kept);
    auto has = [&](char letter) { return kept.find(letter) != std::string::npos; };
    const bool dateish = has('y') || has('m') || has('d') || has('h') || has('s');
    if (!has('y') && !has('d') && (has('h') || has('s') || elapsed))
        return elapsedHours ? CellFormat::elapsedTime : CellFormat::time;
    return dateish ? CellFormat::date : CellFormat::plain;
}

// The format of each cell style (xf), by its number.
std::vector<CellFormat> cellFormats(pugi::xml_node styles) {
    std::vector<std::pair<long long, CellFormat>> custom;
    forEachBelow(styles, [&](pugi::xml_node node) {
        if (isNamed(node, "numFmt")) {
            if (auto id = readInteger(node.attribute("numFmtId").value()))
                custom.emplace_back(*id, customFormat(node.attribute("formatCode").value()));
        }
        return true;
    });
    auto formatOf = [&](long long id) {
        // A later definition of the same number wins, as it would when read into a map.
        for (auto it = custom.rbegin(); it != custom.rend(); ++it)
            if (it->first == id && it->second != CellFormat::plain) return it->second;
        return builtInFormat(id);
    };
    std::vector<CellFormat> formats;
    pugi::xml_node cellXfs = firstBelow(styles, "cellXfs");
    if (!cellXfs) return formats;
    forEachBelow(cellXfs, [&](pugi::xml_node node) {
        if (isNamed(node, "xf")) {
            auto id = readInteger(node.attribute("numFmtId").value());
            formats.push_back(id ? formatOf(*id) : CellFormat::plain);
        }
        return true;
    });
    return formats;
}

// A day number of a date-styled cell as the date or time it shows; other texts unchanged.
std::string formatSerial(const std::string& text, CellFormat format, bool system1904) {
    std::string_view t = trim(text);
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    double value = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (t.empty() || ec != std::errc() || end != t.data() + t.size()) return text;
    if (!std::isfinite(value) || std::fabs(value) > kLargestDayNumber) return text;
    auto twoDigits = [](std::string& out, long long n) {
        if (n < 10) out += '0';
        out += std::to_string(n);
    };
    std::string out;
    if (format == CellFormat::time || format == CellFormat::elapsedTime) {
        if (value < 0) return text;
        long long minutes = std::llround(value * 1440);
        long long hours = minutes / 60;
        if (format == CellFormat::time) hours %= 24;
        twoDigits(out, hours);
        out += ':';
        twoDigits(out, minutes % 60);
        return out;
    }
    constexpr double kDayMs = 86400000.0;
    const double ms = std::floor(value * kDayMs + 0.5);
    const long long days = static_cast<long long>(std::floor(ms / kDayMs));
    const Date epoch = system1904 ? Date{1904, 1, 1} : Date{1899, 12, 30};
    const Date date = addDays(epoch, days);
    out = std::to_string(date.year);
    out += '-';
    twoDigits(out, date.month);
    out += '-';
    twoDigits(out, date.day);
    return out;
}

// The column of a cell reference ("BC12" → 54), or nothing when it does not start with a letter.
std::optional<std::uint32_t> referenceColumn(const char* ref) {
    std::uint32_t number = 0;
    const char* p = ref;
    for (; *p; ++p) {
        char c = *p;
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c < 'A' || c > 'Z') break;
        number = number * 26 + static_cast<std::uint32_t>(c - 'A' + 1);
        if (number > kColumnReadLimit) return kColumnReadLimit;
    }
    if (p == ref) return std::nullopt;
    return number - 1;
}

struct Workbook {
    std::vector<std::string> sharedStrings;
    std::vector<CellFormat> formats;
    bool system1904 = false;
};

// One cell's parts, found in one pass over its attributes and one over what is below it.
struct CellParts {
    const char* ref = "";
    std::string_view type;
    const char* style = nullptr;
    pugi::xml_node value;    // the first "v" below the cell
    std::string inlineText;  // the text of every "t" below it, for inline strings
    bool holdsCells = false; // a "c" or "row" element below it (never in real files)
};

CellParts cellParts(pugi::xml_node cell) {
    CellParts parts;
    for (pugi::xml_attribute a = cell.first_attribute(); a; a = a.next_attribute()) {
        const char* name = a.name();
        if (name[0] == 0 || name[1] != 0) continue;
        // Attributes go by their full name as written; a repeated one counts the first time.
        if (name[0] == 'r' && !*parts.ref) parts.ref = a.value();
        if (name[0] == 't' && parts.type.empty()) parts.type = a.value();
        if (name[0] == 's' && !parts.style) parts.style = a.value();
    }
    const bool inlineString = parts.type == "inlineStr";
    forEachBelow(cell, [&](pugi::xml_node node) {
        if (node.type() != pugi::node_element) return false;
        const char* name = node.name();
        if (!parts.value && localNameIs(name, "v")) parts.value = node;
        if (inlineString && localNameIs(name, "t")) appendText(parts.inlineText, node);
        if (localNameIs(name, "c") || localNameIs(name, "row")) parts.holdsCells = true;
        return true;
    });
    return parts;
}

std::string cellText(CellParts& parts, const Workbook& book) {
    if (parts.type == "inlineStr") return std::move(parts.inlineText);
    std::string value;
    if (parts.value) appendText(value, parts.value);
    if (parts.type == "s") {
        auto index = readInteger(value);
        if (!index || *index < 0 || static_cast<unsigned long long>(*index) >= book.sharedStrings.size()) return {};
        return book.sharedStrings[static_cast<std::size_t>(*index)];
    }
    if (parts.type == "b") return value == "1" ? "TRUE" : "FALSE";
    if (parts.type == "e") return {};
    if (value.empty() || !parts.style) return value;
    auto style = readInteger(parts.style);
    if (!style || *style < 0 || static_cast<unsigned long long>(*style) >= book.formats.size()) return value;
    const CellFormat format = book.formats[static_cast<std::size_t>(*style)];
    return format == CellFormat::plain ? value : formatSerial(value, format, book.system1904);
}

// Reads one row and hands it over unless it is blank. True when a row element sits inside it.
// `decoded` counts the cell text read so far, for the limit on it.
bool readRow(pugi::xml_node row, const Workbook& book, SheetRow& cells, const SheetRowSink& onRow,
             std::size_t& decoded) {
    cells.clear();
    std::uint32_t running = 0;
    bool ordered = true;
    bool nested = false;
    forEachBelow(row, [&](pugi::xml_node node) {
        if (!isNamed(node, "c")) {
            nested = nested || isNamed(node, "row");
            return true;
        }
        CellParts parts = cellParts(node);
        std::uint32_t column = running;
        if (auto fromRef = referenceColumn(parts.ref)) column = *fromRef;
        running = column + 1;
        std::string text = cellText(parts, book);
        decoded += text.size();
        if (decoded > kMaxImportText) throw ImportError(kTooMuchText);
        if (column >= kMaxImportColumns) {
            if (!trim(text).empty()) throw ImportError(kTooManyColumns);
        } else {
            if (!cells.empty() && cells.back().column >= column) ordered = false;
            cells.push_back(SheetCell{column, std::move(text)});
        }
        // Cells and rows inside a cell count too, in document order; real cells hold none, and
        // their inside need not be searched again.
        return parts.holdsCells;
    });
    if (!ordered) {
        // A later cell at the same column replaces an earlier one.
        std::stable_sort(cells.begin(), cells.end(),
                         [](const SheetCell& a, const SheetCell& b) { return a.column < b.column; });
        SheetRow unique;
        for (SheetCell& cell : cells) {
            if (!unique.empty() && unique.back().column == cell.column)
                unique.back() = std::move(cell);
            else
                unique.push_back(std::move(cell));
        }
        cells = std::move(unique);
    }
    const bool blank = std::all_of(cells.begin(), cells.end(), [](const SheetCell& c) { return trim(c.text).empty(); });
    if (!blank) onRow(cells);
    return nested;
}

// The path of the first sheet, from its relationship (the worksheets need not be numbered in the
// order the workbook lists them).
std::string sheetPath(XlsxArchive& archive, pugi::xml_node sheet) {
    std::string id;
    for (pugi::xml_attribute a = sheet.first_attribute(); a; a = a.next_attribute()) {
        if (std::strcmp(localName(a.name()), "id") == 0) {
            id = a.value();
            break;
        }
    }
    const std::string fallback = "xl/worksheets/sheet1.xml";
    std::optional<std::string> rels = archive.readEntry("xl/_rels/workbook.xml.rels");
    if (!rels || id.empty()) return fallback;
    XmlPart part;
    parseXmlPart(part, std::move(*rels), uiText("The XLSX file contains invalid workbook relationships."));
    std::string target;
    bool matched = false;
    forEachBelow(part.doc, [&](pugi::xml_node node) {
        if (matched) return false;
        if (isNamed(node, "Relationship") && id == node.attribute("Id").value()) {
            target = node.attribute("Target").value();
            matched = true;
        }
        return true;
    });
    if (target.empty()) return fallback;
    return target.front() == '/' ? normalisePath(target) : normalisePath("xl/" + target);
}

} // namespace

std::string normalisePath(std::string_view path) {
    std::vector<std::string_view> kept;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) slash = path.size();
        std::string_view segment = path.substr(start, slash - start);
        if (segment == "..") {
            if (!kept.empty()) kept.pop_back();
        } else if (!segment.empty() && segment != ".") {
            kept.push_back(segment);
        }
        start = slash + 1;
    }
    std::string out;
    for (std::string_view segment : kept) {
        if (!out.empty()) out += '/';
        out += segment;
    }
    return out;
}

void readXlsxRows(std::string_view bytes, const SheetRowSink& onRow) {
    XlsxArchive archive(bytes);
    Workbook book;
    std::string path;
    {
        XmlPart workbook;
        parseXmlPart(workbook, archive.requireEntry("xl/workbook.xml"),
                     uiText("The XLSX file contains invalid workbook metadata."));
        pugi::xml_node sheet = firstBelow(workbook.doc, "sheet");
        if (!sheet) throw ImportError("No worksheet was found in this XLSX file.");
        path = sheetPath(archive, sheet);
        pugi::xml_node properties = firstBelow(workbook.doc, "workbookPr");
        const std::string flag = lowerText(properties.attribute("date1904").value());
        book.system1904 = flag == "1" || flag == "true";
    }
    if (std::optional<std::string> bytesOfStrings = archive.readEntry("xl/sharedStrings.xml")) {
        XmlPart strings;
        parseXmlPart(strings, std::move(*bytesOfStrings), uiText("The XLSX file contains invalid shared strings."));
        forEachBelow(strings.doc, [&](pugi::xml_node node) {
            if (isNamed(node, "si")) book.sharedStrings.push_back(joinedText(node, "t"));
            return true;
        });
    }
    if (std::optional<std::string> bytesOfStyles = archive.readEntry("xl/styles.xml")) {
        XmlPart styles;
        parseXmlPart(styles, std::move(*bytesOfStyles), uiText("The XLSX file contains invalid styles."));
        book.formats = cellFormats(styles.doc);
    }
    XmlPart sheet;
    parseXmlPart(sheet, archive.requireEntry(path), uiText("The XLSX file contains invalid first worksheet."));
    SheetRow cells;
    std::size_t decoded = 0;
    forEachBelow(sheet.doc, [&](pugi::xml_node node) {
        // Only a row holding rows (never seen in real files) needs its inside searched again.
        if (isNamed(node, "row")) return readRow(node, book, cells, onRow, decoded);
        return true;
    });
}

TextGrid readXlsxRows(std::string_view bytes) {
    TextGrid rows;
    readXlsxRows(bytes, [&](SheetRow& cells) {
        std::vector<std::string> row(cells.empty() ? 0 : cells.back().column + 1);
        for (SheetCell& cell : cells)
            row[cell.column] = std::move(cell.text);
        rows.push_back(std::move(row));
    });
    return rows;
}

} // namespace tallivant
