/*
 * Turns the rows of an import file into records of one table, either as a preview or for good. A
 * FieldMapping says which column feeds each field; RowReader converts the texts by field type, and
 * then the table's own adjustment, DuplicateFinder and the record check decide whether a row goes
 * in. ImportPreviewer and importRows take these steps in the same order, so a step changed in one
 * needs the same change in the other. The preview leaves the store alone and lists problems cell
 * by cell; the import puts its records through one Change and sums up skipped rows in notes.
 */
#include "import_rows.h"

#include "core/controller.h"
#include "core/format.h"
#include "core/text.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace tallivant {

namespace {

// In some blocks a capital lies a fixed distance from its small letter, in others the two
// alternate. U+00D6 (Ö) plus 32 is U+00F6 (ö); U+00D7 is left out because it is the multiplication
// sign.
std::uint32_t lowerCodePoint(std::uint32_t cp) {
    if (cp >= 'A' && cp <= 'Z') return cp + 32;
    if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) return cp + 32;
    // In these runs the capital has the even code and its small letter the next odd one, so
    // setting the lowest bit lowers a capital and leaves a small letter alone: 0x10C and 0x10D
    // both give 0x10D.
    if ((cp >= 0x100 && cp <= 0x137) || (cp >= 0x14A && cp <= 0x177)) return cp | 1;
    // Here the pairs start on odd codes, so only those move: 0x141 gives 0x142, and 0x142 stays.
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
        // The letters lowerCodePoint changes all lie below U+0800, so decoding one and two bytes
        // is enough and longer sequences are copied. A length of 0 is handled as a single byte,
        // which keeps the loop moving.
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
    // A run longer than `most` is refused, not cut: with `most` 2, "2024" stops after "20", sees
    // another digit, puts `i` back and gives nothing. This is how dayFirst turns down a text that
    // begins with a year.
    if (i - start < least || (i < s.size() && isDigit(s[i]))) {
        i = start;
        return std::nullopt;
    }
    return value;
}

std::optional<Date> possible(int year, int month, int day) {
    // The lower bound also turns down three-digit years, which dayFirst lets through: "5/3/124"
    // has the right shape but gives no date.
    if (year < 1000 || year > 9999 || !isValidDate(year, month, day)) return std::nullopt;
    return Date{year, month, day};
}

// Year first: four digits, then month and day behind `separators`, then the end, or "T" or white
// space (when `timeAllowed`) and anything.
std::optional<std::optional<Date>> yearFirst(std::string_view s, std::string_view separators) {
    // The outer optional says whether the text has this shape, the inner one whether such a day
    // exists. "2024-02-30" gives a filled outer and an empty inner one, so parseImportDate stops
    // there instead of trying another shape.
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

// Day, month and year behind "/", "-" or ".", with the same two-level result as yearFirst.
// "3/4/2024" is 3 April. The two separators need not be alike, and white space with anything after
// it may follow the year.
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
    // A second number above 12 cannot be a month, so the text is read month first: "4/25/2024"
    // becomes 25 April. When both numbers are 12 or less, day first stands.
    if (month > 12 && day <= 12) std::swap(day, month);
    // Two-digit years belong to this century: "24" is 2024 and "99" is 2099.
    return possible(*year > 99 ? *year : *year + 2000, month, day);
}

// Reads dates with the month as a word, in whatever order the parts come: "5 March 2024" and
// "March 5th, 2024" give the same day. Pieces that are neither a month nor a number, such as a
// weekday, are passed over; without a year, a month and a day there is no date.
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
        // Three letters decide, so "mar" and "march" both give 3. Once a month is found, later
        // words go on to the number test and drop out there.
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
        // Only a four-digit number can be the year, and the first one wins. In "March 5th, 2024",
        // "5th" has one digit and becomes the day, then "2024" fills the year.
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
    // Titles are made with a Translator of its own, not the controller's, so the index does not
    // follow the controller's translator.
    const Translator english;
    for (const Record& record : controller.store().table(table))
        index.emplace(lowerName(recordTitle(controller.store(), &record, english)), record.id);
    return index;
}

// The export puts an apostrophe before a text that a spreadsheet would run as a formula; reading
// the file back takes it off again, so that a phone "+92 300 ..." survives the round trip.
std::string_view withoutFormulaGuard(std::string_view text) {
    // Both characters must fit: "'+92" loses its apostrophe, while "'tis" keeps it because "t"
    // starts no formula.
    if (text.size() >= 2 && text[0] == '\'' && std::string_view("=+-@\t\r").find(text[1]) != std::string_view::npos)
        return text.substr(1);
    return text;
}

} // namespace

// The first shape that fits decides, even when its day does not exist. The numeric shapes cannot
// overlap, since one wants four leading digits and the other at most two; texts of neither shape
// are tried as words.
std::optional<Date> parseImportDate(std::string_view input) {
    const std::string_view s = trim(input);
    if (s.empty()) return std::nullopt;
    if (auto date = yearFirst(s, "-")) return *date;
    if (auto date = dayFirst(s)) return *date;
    if (auto date = yearFirst(s, "/.")) return *date;
    return inWords(s);
}

// Gives one entry per field, in field order, holding the column that feeds it or nothing. Headers,
// labels and field keys are compared in keyForm, so case, spaces and punctuation do not count.
// When several columns fit, the leftmost is taken.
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

const char* importProblemText(ImportProblemKind kind) {
    switch (kind) {
    case ImportProblemKind::missing:
        return uiText("Required value missing: the row is skipped.");
    case ImportProblemKind::notANumber:
        return uiText("Not a number: stored as 0.");
    case ImportProblemKind::notADate:
        return uiText("Not a date: left at its default.");
    case ImportProblemKind::notFound:
        return uiText("No record has this name: left at its default.");
    case ImportProblemKind::notAnOption:
        return uiText("Not one of the choices: kept as written.");
    // Leaves the switch for the general text below. The preview does not use that text for a
    // refused row: it shows the message of the check itself.
    case ImportProblemKind::refused:
        break;
    }
    return uiText("Refused by the record check: the row is skipped.");
}

// Lets a column feed one field at most. With fields 0 and 1 fed by columns 0 and 1, giving column
// 0 to field 1 first empties field 0 and then replaces column 1, which now feeds nothing. No
// field, or one past the end, just frees the column.
void setColumnField(FieldMapping& mapping, std::size_t column, std::optional<std::size_t> field) {
    for (auto& fed : mapping)
        if (fed == column) fed.reset();
    if (field && *field < mapping.size()) mapping[*field] = column;
}

std::optional<std::size_t> fieldOfColumn(const FieldMapping& mapping, std::size_t column) {
    for (std::size_t f = 0; f < mapping.size(); ++f)
        if (mapping[f] == column) return f;
    return std::nullopt;
}

// The choices when nobody has picked a matching: the shorter importRows, and through it
// importFromPath, start from here.
ImportChoices defaultChoices(const TableDef& table, const ImportTable& rows) {
    return {mapColumns(table, rows.keys), true};
}

namespace {

// Turns a row of the file into the record the import would store, noting what did not read. The
// preview and the import both go through it, so what the review page shows is what is saved.
class RowReader {
public:
    RowReader(const AppController& controller, const TableDef& table, const FieldMapping& mapping)
        : m_controller(controller)
        , m_table(table)
        , m_mapping(mapping) {
        // A mapping shorter than the table is filled up with empty entries, so the loops can index
        // it by field.
        m_mapping.resize(table.fields.size());
        for (std::size_t f = 0; f < table.fields.size(); ++f) {
            const FieldDef& field = table.fields[f];
            // Title indexes are built once per referenced table, and only when a column feeds such
            // a field. read() relies on this condition: its m_titles.at() would throw for a table
            // left out here.
            if (m_mapping[f] && field.type == FieldType::ref && field.refTable && !m_titles.count(*field.refTable))
                m_titles.emplace(*field.refTable, titleIndex(controller, *field.refTable));
        }
    }

    // The record of data row `r`. Cells that do not read go to `problems` (when given).
    Record read(const ImportTable& rows, std::size_t r, std::vector<ImportProblem>* problems) const {
        // Starts from a new record, so a field without a column, or with a blank cell, keeps the
        // default it has there.
        Record record = m_controller.newRecord(m_table.key);
        // Rows are numbered from 1 for the user, without the header: index 0 is reported as row 1.
        // importRows passes no list, so nothing is noted there.
        auto problem = [&](const FieldDef& field, ImportProblemKind kind, std::string_view cell) {
            if (problems)
                problems->push_back(
                    {r + 1, field.key, kind, std::string(cell), m_controller.translate(importProblemText(kind))});
        };
        for (std::size_t f = 0; f < m_table.fields.size(); ++f) {
            if (!m_mapping[f]) continue;
            const FieldDef& field = m_table.fields[f];
            // The guard is taken off before the field type is looked at, so a guarded "'-5" reads
            // as the number -5.
            const std::string_view text = withoutFormulaGuard(trim(rows.value(r, *m_mapping[f])));
            if (text.empty()) continue;
            switch (field.type) {
            case FieldType::number:
            case FieldType::money:
            case FieldType::percent: {
                const double n = parseNumber(text);
                if (std::isnan(n)) problem(field, ImportProblemKind::notANumber, text);
                // An unreadable number is stored as 0 instead of the default, as the text of
                // notANumber tells the user.
                record.values.set(field.key, std::isnan(n) ? 0.0 : n);
                break;
            }
            case FieldType::date:
                if (auto date = parseImportDate(text))
                    record.values.set(field.key, dateText(*date));
                else
                    problem(field, ImportProblemKind::notADate, text);
                break;
            case FieldType::ref: {
                if (!field.refTable) break;
                const auto& index = m_titles.at(*field.refTable);
                // The cell holds a title but the field stores an id. lowerName is applied here
                // just as in titleIndex; the two must stay alike or nothing would be found.
                auto found = index.find(lowerName(text));
                if (found != index.end())
                    record.values.set(field.key, found->second);
                else
                    problem(field, ImportProblemKind::notFound, text);
                break;
            }
            case FieldType::toggle: {
                const std::string word = lowerText(text);
                // Words other than these four store false, and no problem is noted for them.
                record.values.set(field.key, word == "yes" || word == "true" || word == "1" || word == "y");
                break;
            }
            case FieldType::choice: {
                const std::string wanted = lowerText(text);
                const bool known = std::any_of(field.options.begin(), field.options.end(),
                                               [&](const std::string& o) { return lowerText(trim(o)) == wanted; });
                // Case and outer spaces do not count in the comparison, but the text goes into the
                // record as the file has it, whether it is an option or not.
                if (!known) problem(field, ImportProblemKind::notAnOption, text);
                record.values.set(field.key, std::string(text));
                break;
            }
            default:
                record.values.set(field.key, std::string(text));
            }
        }
        return record;
    }

    // The required fields the record leaves empty, each noted as a problem of row `r`.
    bool missesRequired(const ImportTable& rows, const Record& record, std::size_t r,
                        std::vector<ImportProblem>& problems) const {
        bool missing = false;
        for (std::size_t f = 0; f < m_table.fields.size(); ++f) {
            const FieldDef& field = m_table.fields[f];
            // Looks at the finished record, not at the cell, so a default or a value set by the
            // table's adjustment satisfies the rule. A name that was not found can thus be noted
            // twice: as notFound, and as missing when the field is left empty.
            if (!field.required || !record.text(field.key).empty()) continue;
            missing = true;
            const std::string cell = m_mapping[f] ? std::string(trim(rows.value(r, *m_mapping[f]))) : std::string();
            problems.push_back({r + 1, field.key, ImportProblemKind::missing, cell,
                                m_controller.translate(importProblemText(ImportProblemKind::missing))});
        }
        return missing;
    }

private:
    const AppController& m_controller;
    const TableDef& m_table;
    FieldMapping m_mapping;
    // By referenced table, then by lower-cased title, the id of the record.
    std::unordered_map<std::string, std::unordered_map<std::string, std::string>> m_titles;
};

// Finds the stored record an imported one is a copy of, by the table's duplicate rules. Holds ids
// and texts, not pointers, so that it stays right while the import adds records.
class DuplicateFinder {
public:
    // Builds one index per rule from the records stored at this moment. Records added later are
    // not in it, so two like rows of one file are not copies of each other here.
    DuplicateFinder(const RecordStore& store, const TableDef& table)
        : m_rules(table.duplicates) {
        m_indexes.resize(m_rules.size());
        for (std::size_t i = 0; i < m_rules.size(); ++i)
            for (const Record& record : store.table(table.key))
                m_indexes[i][sameKey(m_rules[i], record)].push_back({record.id, bothTexts(m_rules[i], record)});
    }

    // Tries the rules in order and gives the id of the first record that fits. The index narrows
    // the search to records equal in the `same` fields; the second group of texts then decides
    // among them.
    std::optional<std::string> find(const Record& record) const {
        for (std::size_t i = 0; i < m_rules.size(); ++i) {
            auto found = m_indexes[i].find(sameKey(m_rules[i], record));
            if (found == m_indexes[i].end()) continue;
            const std::vector<std::string> mine = bothTexts(m_rules[i], record);
            for (const Entry& entry : found->second) {
                bool same = true;
                // A text missing on either side does not speak against a match. The two lists line
                // up by position because both were built from the same rule.
                for (std::size_t k = 0; k < mine.size() && same; ++k)
                    same = mine[k].empty() || entry.texts[k].empty() || mine[k] == entry.texts[k];
                if (same) return entry.id;
            }
        }
        return std::nullopt;
    }

private:
    struct Entry {
        std::string id;
        std::vector<std::string> texts;
    };

    static std::string sameKey(const DuplicateRule& rule, const Record& record) {
        std::string key;
        for (const std::string& field : rule.same) {
            key += lowerName(trim(record.text(field)));
            // The separator keeps field borders apart: "ab" with "c" and "a" with "bc" would
            // otherwise give the same key.
            key += '\x1f';
        }
        return key;
    }
    // Phone and card numbers are written with and without spaces and dashes; only what is left of
    // them counts.
    static std::vector<std::string> bothTexts(const DuplicateRule& rule, const Record& record) {
        std::vector<std::string> texts;
        // keyForm drops spaces and dashes, so "0300 123-4567" and "03001234567" compare equal.
        for (const std::string& field : rule.sameWhenBothHave)
            texts.push_back(keyForm(record.text(field)));
        return texts;
    }

    std::vector<DuplicateRule> m_rules;
    std::vector<std::unordered_map<std::string, std::vector<Entry>>> m_indexes;
};

} // namespace

// What a preview carries from one step to the next. Building the indexes once here spares each
// step another pass over the stored records.
struct ImportPreviewer::State {
    State(const AppController& controller, const TableDef& table, const FieldMapping& mapping)
        : reader(controller, table, mapping)
        , duplicates(controller.store(), table)
        , checker(controller.store()) {}
    RowReader reader;
    DuplicateFinder duplicates;
    RecordChecker checker;
};

// The state is built from m_choices, not from the parameter, which has been moved from by then.
// Members are set up in the order of their declaration, so m_choices has to be declared before
// m_state.
ImportPreviewer::ImportPreviewer(const AppController& controller, const TableDef& table, const ImportTable& rows,
                                 ImportChoices choices, std::size_t shown)
    : m_controller(controller)
    , m_table(table)
    , m_rows(rows)
    , m_choices(std::move(choices))
    , m_shown(shown)
    , m_state(std::make_unique<State>(controller, table, m_choices.mapping)) {}

// Defaulted here, where State is complete: destroying a unique_ptr needs the full type.
ImportPreviewer::~ImportPreviewer() = default;

bool ImportPreviewer::done() const {
    return m_next >= m_rows.rows.size();
}

// Handles the next `count` rows and says whether that was the last of them, so a long file can be
// previewed in portions. A count past the end stops at the last row.
bool ImportPreviewer::step(std::size_t count) {
    const std::size_t end = std::min(m_rows.rows.size(), m_next + count);
    for (std::size_t r = m_next; r < end; ++r) {
        PreviewRow row{r + 1, m_state->reader.read(m_rows, r, &m_preview.problems)};
        // Comes before the duplicate search and the checks, as in importRows, so they see the
        // values that would be stored.
        if (m_table.adjustImported) m_table.adjustImported(row.record);
        if (auto same = m_state->duplicates.find(row.record)) {
            row.duplicate = true;
            m_preview.duplicates.push_back({r + 1, *same});
        }
        // Noted for duplicates as well, so the user sees every problem of a row. A row that misses
        // a value is not checked further, which spares it a second problem for the same cause.
        if (m_state->reader.missesRequired(m_rows, row.record, r, m_preview.problems)) {
            row.skipped = true;
        } else if (!(row.duplicate && m_choices.skipDuplicates)) {
            const CheckResult checked = m_state->checker.check(m_table, row.record, m_controller.translator(),
                                                               CheckOptions{.keepUnknownChoices = true});
            if (checked.refusal) {
                row.skipped = true;
                m_preview.problems.push_back(
                    {r + 1, std::string(), ImportProblemKind::refused, std::string(), *checked.refusal});
            } else {
                // Nothing goes into the store during a preview, so the checker is told of each
                // accepted row instead.
                m_state->checker.stored(m_table, row.record);
                ++m_preview.toImport;
            }
        }
        // Comes last because it moves the row away. Only the first m_shown rows are kept, while
        // problems, duplicates and counts cover the whole file.
        if (m_preview.rows.size() < m_shown) m_preview.rows.push_back(std::move(row));
    }
    m_next = end;
    return done();
}

ImportPreview previewImport(const AppController& controller, const TableDef& table, const ImportTable& rows,
                            const ImportChoices& choices, std::size_t shown) {
    // The preview in one go: a single step as long as the file.
    ImportPreviewer previewer(controller, table, rows, choices, shown);
    previewer.step(rows.rows.size());
    return previewer.take();
}

ImportResult importRows(AppController& controller, const TableDef& table, const ImportTable& rows) {
    return importRows(controller, table, rows, defaultChoices(table, rows));
}

ImportResult importRows(AppController& controller, const TableDef& table, const ImportTable& rows,
                        const ImportChoices& choices) {
    const RowReader reader(controller, table, choices.mapping);
    const DuplicateFinder duplicates(controller.store(), table);
    // Used for duplicates only and never told of the rows added below, so it judges them apart
    // from the rest of the file.
    RecordChecker beforeImport(controller.store());

    ImportResult result;
    result.records.reserve(rows.rows.size());
    // Why rows were skipped, each reason with its count, in the order first met.
    std::vector<std::pair<std::string, std::size_t>> skipped;
    std::size_t skippedRows = 0;
    std::size_t skippedDuplicates = 0;
    std::size_t unknownChoices = 0;
    std::vector<std::pair<std::string, std::size_t>> adjusted;
    // One change for the whole file: a save that fails takes every record of it back out of the
    // store, so what the screen shows is what is on disk.
    AppController::Change change = controller.begin();
    for (std::size_t r = 0; r < rows.rows.size(); ++r) {
        Record record = reader.read(rows, r, nullptr);
        // The note is set aside here and counted only once the row is in, so adjustments to
        // skipped rows do not show up in the result.
        std::optional<std::string> note = table.adjustImported ? table.adjustImported(record) : std::nullopt;
        CheckResult checked;
        // A duplicate never reaches tryPut: it either ends at the `continue` below or goes on to
        // the tally of refusals with the reason the check gave.
        if (choices.skipDuplicates && duplicates.find(record)) {
            // A copy that the table's own rules refuse anyway (a second attendance for a day) is
            // counted under that refusal, as it always was; the others as already in the records.
            Record copy = record;
            checked =
                beforeImport.check(table, copy, controller.translator(), CheckOptions{.keepUnknownChoices = true});
            if (!checked.refusal) {
                ++skippedDuplicates;
                continue;
            }
        } else {
            // The same check as a record typed in, except that a choice matching no option is kept.
            checked = change.tryPut(record, CheckOptions{.keepUnknownChoices = true}, true);
        }
        if (checked.refusal) {
            ++skippedRows;
            // The reason is later set inside a longer sentence, so its own full stop goes, also in
            // the Chinese, Hindi and Urdu forms. "No name." met twice ends up as "No name (2)".
            std::string reason = *checked.refusal;
            for (std::string_view end : {".", "\u3002", "\u0964", "\u06d4"})
                if (reason.ends_with(end)) reason.resize(reason.size() - end.size());
            // A linear search in a vector keeps the order in which reasons were first met, which a
            // hash map would lose.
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
        // Reached only by rows that were put in, so the list and the count grow together. The
        // record is moved, so nothing after this may read it.
        result.records.push_back(std::move(record));
        ++result.created;
    }
    // The notes are put together after this, so a save that throws gives no result and no message
    // of success.
    change.commit();

    if (skippedRows > 0) {
        std::string reasons;
        // Joins the reasons one at a time through translated patterns, so a language can use its
        // own list separator. Two rows without a name and one with a bad date give "No name (2),
        // Bad date (1)" after "3 rows were skipped".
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
    if (skippedDuplicates > 0)
        result.notes.push_back(skippedDuplicates == 1
                                   ? controller.translate("1 row already in your records was skipped.")
                                   : controller.translate("{n} rows already in your records were skipped.",
                                                          {{"n", std::to_string(skippedDuplicates)}}));
    if (unknownChoices > 0)
        result.notes.push_back(
            controller.translate("Rows with a value that is none of its field's choices, kept as written: {n}.",
                                 {{"n", std::to_string(unknownChoices)}}));
    // The adjustment's note doubles as the text to translate, with {n} standing for the number of
    // rows it applied to.
    for (const auto& [note, n] : adjusted)
        result.notes.push_back(controller.translate(note, {{"n", std::to_string(n)}}));
    return result;
}

// One line for the user: the count of records first, then the notes in the order importRows added
// them, skipped rows ahead of adjustments.
std::string importMessage(const AppController& controller, const TableDef& table, const ImportResult& result) {
    std::string message = controller.translator().sentence("Imported {n} {what}.", countLabel(table, result.created),
                                                           {{"n", std::to_string(result.created)}});
    for (const std::string& note : result.notes)
        message += " " + note;
    return message;
}

std::string importFromPath(AppController& controller, const TableDef& table, const std::string& path) {
    // A file that is refused throws here, before the store is touched.
    const ImportTable rows = readImportPath(path);
    return importMessage(controller, table, importRows(controller, table, rows));
}

} // namespace tallivant
