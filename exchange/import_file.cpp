#include "import_file.h"

#include "core/errors.h"
#include "core/file_system.h"
#include "core/text.h"
#include "core/translate.h"
#include "xlsx_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <new>
#include <unordered_map>
#include <unordered_set>

namespace tallivant {

namespace {

const char* const kTooLarge = uiText("The file is larger than 15 MB.");
const char* const kTooManyRows = uiText("The file has more than 200000 rows.");
const char* const kOldXls = uiText("Old .xls files are not supported. Save the file as .xlsx or .csv.");

std::string decodeUtf16Le(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    auto unit = [&](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) |
               (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8);
    };
    const std::size_t n = bytes.size() & ~std::size_t{1}; // a last odd byte is ignored
    for (std::size_t i = 0; i < n; i += 2) {
        std::uint32_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < n) {
            std::uint32_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        appendUtf8(out, (u >= 0xD800 && u <= 0xDFFF) ? 0xFFFD : u);
    }
    return out;
}

// Windows-1252 as the web reads it: the five bytes it leaves undefined stand for the control
// characters of the same number, as in ISO-8859-1.
constexpr std::uint16_t kWindows1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

std::string decodeWindows1252(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    for (char ch : bytes) {
        auto b = static_cast<unsigned char>(ch);
        if (b < 0x80)
            out += ch;
        else
            appendUtf8(out, b < 0xA0 ? kWindows1252[b - 0x80] : b);
    }
    return out;
}

bool isBlank(std::string_view s) {
    return trim(s).empty();
}

bool hasNonBlank(const std::vector<std::string>& row) {
    return std::any_of(row.begin(), row.end(), [](const std::string& s) { return !isBlank(s); });
}

void trimInPlace(std::string& s) {
    std::string_view t = trim(s);
    if (t.size() == s.size()) return;
    const std::size_t start = static_cast<std::size_t>(t.data() - s.data());
    s.erase(start + t.size());
    s.erase(0, start);
}

// Builds the table row by row as the rows are read, so no grid of the whole file is held: the first
// row that is not blank is the header, every later one a data row whose cells right of the header
// are dropped as they come.
class TableBuilder {
public:
    // One row of texts that is not blank: the header first, then data rows.
    void header(const std::vector<std::string>& cells) {
        m_table.keys = importKeys(cells);
        m_table.headers.clear();
        for (const std::string& cell : cells)
            m_table.headers.emplace_back(trim(cell));
    }
    bool hasHeader() const { return m_hasHeader; }
    void startHeader() { m_hasHeader = true; }

    // A cell of the data row being read.
    void cell(std::uint32_t column, std::string& text) {
        if (column >= m_table.keys.size()) return;
        trimInPlace(text);
        if (!text.empty()) m_row.push_back(ImportCell{column, std::move(text)});
    }
    // Ends the data row; a blank one is dropped.
    void endRow(bool blank) {
        if (!blank) {
            if (m_table.rows.size() >= kMaxImportRows) throw ImportError(kTooManyRows);
            m_table.rows.push_back(std::move(m_row));
        }
        m_row.clear();
    }
    ImportTable take() {
        if (!m_hasHeader || m_table.rows.empty())
            throw ImportError("The file needs a header row and at least one data row.");
        return std::move(m_table);
    }

private:
    ImportTable m_table;
    std::vector<ImportCell> m_row;
    bool m_hasHeader = false;
};

// Reads CSV text field by field: `sink.field(text)` for each field (the text may be taken),
// `sink.endRow()` after each line, the last one included.
template <typename Sink> void scanCsv(std::string_view text, char separator, Sink& sink) {
    std::string field;
    bool quoted = false;
    auto endField = [&] {
        sink.field(field);
        field.clear();
    };
    auto endRow = [&] {
        if (!field.empty() && field.back() == '\r') field.pop_back();
        endField();
        sink.endRow();
    };
    const char* p = text.data();
    const char* const end = p + text.size();
    std::size_t line = 1;      // of the text, counting the line breaks inside quotes too
    std::size_t quoteLine = 0; // where the open quoted value started
    while (p < end) {
        if (quoted) {
            const char* q = static_cast<const char*>(std::memchr(p, '"', static_cast<std::size_t>(end - p)));
            if (!q) {
                // Taking the rest of the file into one cell would make one record of many rows
                // (a salary of 65000 and the next two lines run together).
                throw ImportError("A quoted value is not closed (from line {n}).", {{"n", std::to_string(quoteLine)}});
            }
            line += static_cast<std::size_t>(std::count(p, q, '\n'));
            field.append(p, q);
            if (q + 1 < end && q[1] == '"') {
                field += '"';
                p = q + 2;
            } else {
                quoted = false;
                p = q + 1;
            }
            continue;
        }
        // Take the run of ordinary characters at once.
        const char* q = p;
        while (q < end && *q != separator && *q != '"' && *q != '\n')
            ++q;
        field.append(p, q);
        if (q == end) break;
        if (*q == '"') {
            quoted = true;
            quoteLine = line;
        } else if (*q == '\n') {
            ++line;
            endRow();
        } else
            endField();
        p = q + 1;
    }
    endRow();
}

// parseCsv's rows: blank ones dropped, the header and at most 200,000 data rows kept.
struct GridSink {
    TextGrid rows;
    std::vector<std::string> row;
    bool blank = true;
    void field(std::string& text) {
        if (blank && !isBlank(text)) blank = false;
        row.push_back(std::move(text));
    }
    void endRow() {
        if (!blank) {
            if (rows.size() >= kMaxImportRows + 1) throw ImportError(kTooManyRows);
            const std::size_t width = row.size();
            rows.push_back(std::move(row));
            row.clear();
            row.reserve(width);
        } else {
            row.clear();
        }
        blank = true;
    }
};

// The same rows straight into a table.
struct TableSink {
    TableBuilder& table;
    std::vector<std::string> header;
    std::uint32_t column = 0;
    bool blank = true;
    void field(std::string& text) {
        if (blank && !isBlank(text)) blank = false;
        // Empty fields past the last column cost nothing: a line of commas is not a table.
        if (column >= kMaxImportColumns) {
            if (!isBlank(text)) throw ImportError(kTooManyColumns);
            ++column;
            return;
        }
        if (!table.hasHeader())
            header.push_back(std::move(text));
        else
            table.cell(column, text);
        ++column;
    }
    void endRow() {
        if (!table.hasHeader()) {
            if (!blank) {
                table.startHeader();
                table.header(header);
            }
            header.clear();
        } else {
            table.endRow(blank);
        }
        column = 0;
        blank = true;
    }
};

// The signature of the compound files that old .xls workbooks and encrypted .xlsx ones are kept in.
constexpr std::string_view kCompoundFile("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
// The name of the stream that holds a password-protected workbook's key data, as UTF-16LE.
constexpr std::string_view kEncryptionInfo("E\0n\0c\0r\0y\0p\0t\0i\0o\0n\0I\0n\0f\0o\0", 28);
constexpr std::string_view kZipLocalHeader("PK\x03\x04", 4);

} // namespace

const std::string& ImportTable::value(std::size_t row, std::size_t column) const {
    static const std::string kEmpty;
    const std::vector<ImportCell>& cells = rows[row];
    auto at = std::lower_bound(cells.begin(), cells.end(), column,
                               [](const ImportCell& cell, std::size_t c) { return cell.column < c; });
    return at != cells.end() && at->column == column ? at->text : kEmpty;
}

const std::string& ImportTable::value(std::size_t row, std::string_view key) const {
    static const std::string kEmpty;
    auto at = std::find(keys.begin(), keys.end(), key);
    if (at == keys.end()) return kEmpty;
    return value(row, static_cast<std::size_t>(at - keys.begin()));
}

std::vector<std::string> ImportTable::texts(std::size_t row) const {
    std::vector<std::string> out(keys.size());
    for (const ImportCell& cell : rows[row])
        out[cell.column] = cell.text;
    return out;
}

std::string decodeCsvText(std::string_view bytes) {
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE)
        return decodeUtf16Le(bytes.substr(2));
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    if (isValidUtf8(bytes)) return std::string(bytes);
    return decodeWindows1252(bytes);
}

char chooseSeparator(std::string_view text) {
    std::size_t comma = 0, semicolon = 0, tab = 0;
    bool quoted = false;
    int lines = 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            if (i + 1 < text.size() && text[i + 1] == '"')
                ++i;
            else
                quoted = !quoted;
        } else if (c == '\n') {
            if (++lines > 8) break;
        } else if (!quoted) {
            if (c == ',') ++comma;
            if (c == ';') ++semicolon;
            if (c == '\t') ++tab;
        }
    }
    if (semicolon > comma && semicolon >= tab) return ';';
    if (tab > comma && tab > semicolon) return '\t';
    return ',';
}

TextGrid parseCsv(std::string_view text) {
    return parseCsv(text, chooseSeparator(text));
}

TextGrid parseCsv(std::string_view text, char separator) {
    GridSink sink;
    scanCsv(text, separator, sink);
    return std::move(sink.rows);
}

std::string keyForm(std::string_view text) {
    // Only letters and digits stay, so spacing, case and punctuation never matter.
    std::string key;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= 'A' && c <= 'Z')
            key += static_cast<char>(c - 'A' + 'a');
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            key += c;
        // The only capitals outside a-z whose lower case is a letter a-z (with a combining dot
        // after the i): the Turkish dotted I (a header "İsim") and the Kelvin sign.
        else if (text.substr(i, 2) == "\xC4\xB0")
            key += 'i';
        else if (text.substr(i, 3) == "\xE2\x84\xAA")
            key += 'k';
    }
    return key;
}

std::vector<std::string> importKeys(const std::vector<std::string>& header) {
    std::vector<std::string> keys;
    keys.reserve(header.size());
    // A header may have hundreds of thousands of columns: no lookup may walk the keys.
    std::unordered_set<std::string> taken;
    std::unordered_map<std::string, std::size_t> nextSuffix;
    for (std::size_t i = 0; i < header.size(); ++i) {
        std::string key = keyForm(header[i]);
        const std::string position = std::to_string(i + 1);
        if (key.empty())
            key = "column" + position;
        else if (key == "prototype" || key == "constructor")
            key = "column_" + position;
        if (taken.count(key)) {
            // "name", "name_2", "name_3" …; a number already taken by another column is skipped so
            // that keys stay distinct.
            std::size_t& next = nextSuffix.try_emplace(key, 2).first->second;
            std::string numbered = key + "_" + std::to_string(next++);
            while (taken.count(numbered))
                numbered = key + "_" + std::to_string(next++);
            key = std::move(numbered);
        }
        taken.insert(key);
        keys.push_back(std::move(key));
    }
    return keys;
}

ImportTable tableFromGrid(TextGrid grid) {
    if (grid.size() < 2) throw ImportError("The file needs a header row and at least one data row.");
    TableBuilder table;
    table.startHeader();
    table.header(grid.front());
    for (std::size_t r = 1; r < grid.size(); ++r) {
        std::vector<std::string>& cells = grid[r];
        // Judged on the whole row: a row whose only text lies right of the header still counts.
        const bool blank = !hasNonBlank(cells);
        for (std::size_t c = 0; c < cells.size(); ++c)
            table.cell(static_cast<std::uint32_t>(c), cells[c]);
        table.endRow(blank);
    }
    return table.take();
}

namespace {

ImportTable readImportTable(const ImportFile& file) {
    const std::string_view bytes = file.bytes;
    if (bytes.empty()) throw ImportError("The file is empty.");
    if (bytes.size() > kMaxImportBytes) throw ImportError(kTooLarge);
    if (bytes.starts_with(kCompoundFile)) {
        if (bytes.find(kEncryptionInfo) != std::string_view::npos)
            throw ImportError("Password-protected XLSX files are not supported.");
        throw ImportError(kOldXls);
    }
    const std::string name = lowerText(file.name);
    // Two letters "PK" do not make a workbook: a CSV may well start with a column named so.
    const bool workbook =
        name.ends_with(".xlsx") || name.ends_with(".xlsm") || (bytes.size() >= 5 && bytes.starts_with(kZipLocalHeader));
    TableBuilder table;
    if (workbook) {
        std::size_t rows = 0;
        // The reader hands over only rows that are not blank.
        readXlsxRows(bytes, [&](SheetRow& row) {
            if (++rows > kMaxImportRows) throw ImportError(kTooManyRows);
            if (!table.hasHeader()) {
                std::vector<std::string> header(row.empty() ? 0 : row.back().column + 1);
                for (SheetCell& cell : row)
                    header[cell.column] = std::move(cell.text);
                table.startHeader();
                table.header(header);
                return;
            }
            for (SheetCell& cell : row)
                table.cell(cell.column, cell.text);
            table.endRow(false);
        });
        return table.take();
    }
    if (name.ends_with(".xls")) throw ImportError(kOldXls);
    const std::string text = decodeCsvText(bytes);
    TableSink sink{table, {}, 0, true};
    scanCsv(text, chooseSeparator(text), sink);
    return table.take();
}

} // namespace

ImportTable readImportFile(const ImportFile& file) {
    try {
        return readImportTable(file);
    } catch (const std::bad_alloc&) {
        throw ImportError("Not enough memory to read {file}.", {{"file", file.name}});
    }
}

ImportTable readImportPath(const std::string& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec && size > kMaxImportBytes) throw ImportError(kTooLarge);
    ReadResult read = nativeFileSystem().read(path, kMaxImportBytes);
    // Also refused here: a file that grew past the limit after its size was checked.
    if (read.status == ReadStatus::tooLarge) throw ImportError(kTooLarge);
    if (read.status != ReadStatus::ok) throw ImportError("The file cannot be read.");
    ImportFile file{std::filesystem::path(path).filename().string(), std::move(read.bytes)};
    return readImportFile(file);
}

} // namespace tallivant
