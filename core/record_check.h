#pragma once

#include "record_store.h"
#include "schema.h"
#include "translate.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tallivant {

struct CheckOptions {
    // An import keeps a choice value that matches no option as written; a person typing is asked
    // to pick one.
    bool keepUnknownChoices = false;
};

struct CheckResult {
    // The refusal in the interface language, or nothing when the record may be stored.
    std::optional<std::string> refusal;
    // A choice value matched no option and was kept (only with keepUnknownChoices).
    bool keptUnknownChoice = false;
};

// "H:MM" or "HH:MM" with ":" or ".", hours 0-23, minutes 0-59, nothing after it.
bool isClockTime(std::string_view text);

// Invisible characters that have no place in a one-line text: C0 and C1 controls (tab included)
// and the bidirectional embeddings, overrides and isolates, which can make a name reorder the
// figures printed beside it.
bool hasControlCharacters(std::string_view text);

// The check every record a person writes passes, whichever way it comes in (form, command line,
// record action, import, sample data): required fields, choice values (matched ignoring case and
// surrounding spaces, and stored as the option's own text), clock times, lower bounds, control
// characters in one-line texts, the table's own rule and its unique rules. The record's choice
// values are normalised in place. Records loaded from disk, pulled by sync or restored from a
// backup are not checked: they hold what another device or an earlier version stored.
CheckResult checkRecord(const TableDef& table, Record& record, const RecordStore& store, const Translator& tr = {},
                        const CheckOptions& options = {});

// checkRecord for many writes in a row: the unique rules look values up in an index made once per
// table instead of going through the table for every record. The index follows what is stored
// through `stored`; anything else that changed the table is noticed and the index made again.
class RecordChecker {
public:
    explicit RecordChecker(const RecordStore& store)
        : m_store(&store) {}
    CheckResult check(const TableDef& table, Record& record, const Translator& tr = {},
                      const CheckOptions& options = {});
    // The record was stored as checked.
    void stored(const TableDef& table, const Record& record);

private:
    struct Index {
        std::unordered_map<std::string, std::string> ids; // key -> id of a record holding it
    };
    const RecordStore* m_store;
    std::unordered_map<std::string, Index> m_indexes; // by table key and rule number
    Index& index(const TableDef& table, std::size_t rule);
    void rebuild(Index& index, const TableDef& table, std::size_t rule);
};

} // namespace tallivant
