#pragma once

#include "core/date.h"
#include "core/schema.h"
#include "import_file.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallivant {

class AppController;

// For each field of a table, in declaration order, the column (index into the import keys) that
// feeds it, or none.
using FieldMapping = std::vector<std::optional<std::size_t>>;

// What the person settled on before saving: which column feeds which field (the automatic matching
// unless changed) and whether rows that are already in the records are left out.
struct ImportChoices {
    FieldMapping mapping;
    bool skipDuplicates = true;
};

// What can be wrong with a row's cell, and what the import does about it.
enum class ImportProblemKind {
    missing,     // a required value is empty: the row is skipped
    notANumber,  // stored as 0
    notADate,    // the field keeps its default
    notFound,    // a reference names no record: the field keeps its default
    notAnOption, // a choice value none of the options: kept as written
    refused,     // the record check refused the record: the row is skipped
};

struct ImportProblem {
    std::size_t row = 0; // the data row, counted from 1 (the header row is not counted)
    std::string field;   // the field's key; empty when the refusal is about the record as a whole
    ImportProblemKind kind = ImportProblemKind::missing;
    std::string cell;    // the text in the file
    std::string problem; // what happens, in the interface language
};

// A row that is already in the records.
struct ImportDuplicate {
    std::size_t row = 0; // counted from 1, as for problems
    std::string id;      // the stored record it matches
};

// A row as the import would store it.
struct PreviewRow {
    std::size_t row = 0; // counted from 1
    Record record;
    bool skipped = false;   // missing value or refused: not stored
    bool duplicate = false; // already in the records (not stored when duplicates are skipped)
};

// The import of a file as it would go with the given choices, worked out without storing anything.
struct ImportPreview {
    std::vector<PreviewRow> rows; // the first rows of the file
    std::vector<ImportProblem> problems;
    std::vector<ImportDuplicate> duplicates;
    std::size_t toImport = 0; // records the import would add
};

// The text that says what happens to a cell with this problem, in English ("Not a number: stored as 0.").
const char* importProblemText(ImportProblemKind kind);

struct ImportResult {
    std::size_t created = 0;
    std::vector<std::string> notes; // already in the interface language, each once
    std::vector<Record> records;    // the records created, as stored, so that the import can be undone
};

// Matches columns to fields by the field's English label or key, ignoring case, spacing and
// punctuation; the first matching column wins, and one column may feed several fields.
FieldMapping mapColumns(const TableDef& table, const std::vector<std::string>& keys);

// The column a field should take when the person picks `field` (an index into the table's fields, or
// none for "Don't import") for column `column`: the column feeds that field alone, and the field is fed
// by that column alone.
void setColumnField(FieldMapping& mapping, std::size_t column, std::optional<std::size_t> field);
// The field a column feeds (the first, when the automatic matching let it feed several), or none.
std::optional<std::size_t> fieldOfColumn(const FieldMapping& mapping, std::size_t column);

// The automatic matching, and duplicates left out.
ImportChoices defaultChoices(const TableDef& table, const ImportTable& rows);

// Works out, without storing anything, what importRows would do with the rows: the first `shown`
// rows as they would be stored, every problem and every duplicate. The same reading and the same
// record check as the import itself.
ImportPreview previewImport(const AppController& controller, const TableDef& table, const ImportTable& rows,
                            const ImportChoices& choices, std::size_t shown);

// previewImport a slice at a time, so that a window can work through a big file between events. The
// controller's store must not change while it runs (start again when it does).
class ImportPreviewer {
public:
    ImportPreviewer(const AppController& controller, const TableDef& table, const ImportTable& rows,
                    ImportChoices choices, std::size_t shown);
    ~ImportPreviewer();
    ImportPreviewer(const ImportPreviewer&) = delete;
    ImportPreviewer& operator=(const ImportPreviewer&) = delete;
    // Works through up to `count` more rows; true once every row is done.
    bool step(std::size_t count);
    bool done() const;
    std::size_t rowsDone() const { return m_next; }
    const ImportPreview& preview() const { return m_preview; }
    ImportPreview take() { return std::move(m_preview); }

private:
    struct State;
    const AppController& m_controller;
    const TableDef& m_table;
    const ImportTable& m_rows;
    ImportChoices m_choices;
    std::size_t m_shown;
    std::size_t m_next = 0;
    ImportPreview m_preview;
    std::unique_ptr<State> m_state;
};

// Adds one record per usable row and saves them as one change: either every record is stored and
// on disk, or (when saving fails) none is and the error is thrown.
ImportResult importRows(AppController& controller, const TableDef& table, const ImportTable& rows);
ImportResult importRows(AppController& controller, const TableDef& table, const ImportTable& rows,
                        const ImportChoices& choices);

// "Imported 12 employees." followed by the notes, in the interface language.
std::string importMessage(const AppController& controller, const TableDef& table, const ImportResult& result);

// Reads the file at `path`, imports its rows into the table and gives the outcome message. A refused
// file throws ImportError; a failed save throws its own error; neither changes anything.
std::string importFromPath(AppController& controller, const TableDef& table, const std::string& path);

// A date typed in a spreadsheet or text file: 2024-03-05, 5/3/2024, 05.03.24, 2024/03/05,
// 5 March 2024, March 5th, 2024. Day before month unless that is impossible (04/13/2024).
std::optional<Date> parseImportDate(std::string_view text);

} // namespace tallivant
