#pragma once

#include "clock.h"
#include "json.h"
#include "schema.h"
#include "value.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tallivant {

using Counters = OrderedMap<std::int64_t>;

// The largest counter a file may carry: a billion records is past any business this program is
// for, and a larger value only comes from damage (or 1e300, which would pin every new number).
inline constexpr std::int64_t kMaxCounter = 1'000'000'000;

// One table's records, in insertion order, with lookup by id. Replacing a record keeps its place;
// removing leaves a hole that is compacted away in bulk so that mass deletions stay linear.
class RecordTable {
public:
    class Iterator {
    public:
        using value_type = Record;
        using difference_type = std::ptrdiff_t;
        Iterator(const RecordTable* t, std::size_t i)
            : m_t(t)
            , m_i(i) {
            skip();
        }
        const Record& operator*() const { return m_t->m_slots[m_i]; }
        const Record* operator->() const { return &m_t->m_slots[m_i]; }
        Iterator& operator++() {
            ++m_i;
            skip();
            return *this;
        }
        bool operator==(const Iterator& o) const { return m_i == o.m_i; }

    private:
        void skip() {
            while (m_i < m_t->m_slots.size() && !m_t->m_live[m_i])
                ++m_i;
        }
        const RecordTable* m_t;
        std::size_t m_i;
    };

    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, m_slots.size()); }
    std::size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    const Record* find(std::string_view id) const;

    void reserve(std::size_t n);

private:
    friend class RecordStore;
    // Open addressing over slot numbers (linear probing, backward-shift deletion): no node per
    // record and no second copy of every id, which keeps loading a big table fast. Against a vector
    // with std::unordered_map<std::string, std::size_t> beside it (bench/core_choices_bench, CPU
    // time, 60,000 / 240,000 attendance records): filling 13 / 70 ms against 64 / 406 ms, looking
    // up every id 7.9 / 57 ms against 11 / 101 ms.
    std::vector<Record> m_slots;
    std::vector<char> m_live;
    // Low half: slot + 1 (0 = empty); high half: the upper bits of the id's hash, compared before
    // touching the record so that probing rarely leaves this array.
    std::vector<std::uint64_t> m_buckets;
    std::size_t m_count = 0;
    std::size_t m_dead = 0;

    static std::size_t hashOf(std::string_view id) { return std::hash<std::string_view>{}(id); }
    static std::uint64_t tagOf(std::size_t hash) { return static_cast<std::uint64_t>(hash) & 0xFFFFFFFF00000000ull; }
    static std::size_t slotOf(std::uint64_t bucket) { return static_cast<std::size_t>(bucket & 0xFFFFFFFFull) - 1; }
    std::size_t findBucket(std::string_view id) const; // the bucket holding id, or npos
    void insertIndex(std::size_t slot);
    void eraseBucket(std::size_t bucket);
    void rebuildIndex(std::size_t capacity);
    // Replaces in place or appends; gives the replaced record, if any.
    std::optional<Record> put(Record record);
    // Takes the record out, leaving a hole at its slot; gives the slot and the record.
    std::optional<std::pair<std::size_t, Record>> take(std::string_view id);
    // Undo steps: put a taken record back into its slot, and drop the record appended last.
    void restore(std::size_t slot, Record record);
    void dropLast();
    void clear();
    // Compaction moves records, so it waits while a change may still need to undo by slot.
    void compactIfSparse();
    bool m_holdCompaction = false;
    void compact();
};

// All records, the settings and the counters in memory, with the set of documents changed since
// they were last written.
class RecordStore {
public:
    explicit RecordStore(const AppDefinition& app, const Clock& clock = systemClock());

    const AppDefinition& definition() const { return *m_app; }
    const Clock& clock() const { return *m_clock; }
    Date today() const { return m_clock->today(); }

    // The table's records; an undeclared or never-used key gives an empty table.
    const RecordTable& table(std::string_view key) const;
    const Record* find(std::string_view table, std::string_view id) const;
    // True when no table holds a record.
    bool isEmpty() const;

    const RecordMap& settings() const { return m_settings; }
    void setSettings(RecordMap settings);
    const Counters& counters() const { return m_counters; }
    void setCounter(std::string_view table, std::int64_t value);

    // Stores the record under its id (replacing one with that id in place) and marks its table dirty.
    void put(Record record);
    void remove(std::string_view table, std::string_view id);
    void reserveTable(std::string_view table, std::size_t records);
    // Empties a table (a document that turned out unreadable half-way through loading).
    void clearTable(std::string_view table);
    void markDirty(std::string_view name);
    const std::vector<std::string>& dirty() const { return m_dirty; }
    std::vector<std::string> takeDirty();
    void setDirty(std::vector<std::string> dirty) { m_dirty = std::move(dirty); }

    // The undo journal behind all-or-nothing changes. While it is open, every change to records,
    // settings and counters is logged so that rollbackTo() can put the store back exactly as it
    // was at a mark, records in their places. Marks nest.
    std::size_t openJournal();
    void rollbackTo(std::size_t mark);
    // Keeps what changed since the outermost mark and stops logging.
    void closeJournal();
    bool journalOpen() const { return m_journalDepth > 0; }

    // Microseconds since 1970 then the store's sequence, both in base 36.
    std::string newId();
    // The table's prefix and its advanced counter padded to four digits (EMP-0001). The counter
    // first moves past every number a record of the table was stored with, so a number typed in,
    // imported or restored is never handed out a second time.
    std::string nextNumber(std::string_view table);
    // The largest number part (EMP-0042 gives 42) of the table's records; 0 when none has one.
    std::int64_t highestNumber(std::string_view table) const;
    // A new record with a fresh id and a copy of the values, numbered when asked and not yet
    // numbered; stored but not persisted.
    Record insert(std::string_view table, RecordMap values, bool numbered);

    // Every record, then the settings and the counters, as keyed JSON documents for sync.
    std::vector<std::pair<std::string, std::string>> snapshot() const;
    // Applies one document pulled by sync: a text replaces, no text deletes.
    void applyRemote(std::string_view key, const std::optional<std::string>& text);

    // Grows with every change; lets derived indexes know when to rebuild.
    std::uint64_t revision() const { return m_revision; }
    // Unique among the stores of this process, so that a derived index keyed by store and revision
    // never mistakes a new store for a dead one that lived at the same address.
    std::uint64_t serial() const { return m_serial; }

private:
    const AppDefinition* m_app;
    const Clock* m_clock;
    std::unordered_map<std::string, RecordTable> m_tables;
    RecordMap m_settings;
    Counters m_counters;
    // Per numbered table, the largest number part a record was stored with since it was last
    // checked against the table.
    Counters m_numbersSeen;
    std::int64_t m_idSequence = 0;
    std::vector<std::string> m_dirty;
    std::uint64_t m_revision = 0;
    std::uint64_t m_serial = 0;

    struct Undo {
        enum class Kind { replaced, appended, removed, settings, counter } kind = Kind::replaced;
        std::string table; // the table, or the counter's name
        std::size_t slot = 0;
        std::optional<Record> record;
        RecordMap settings;
        std::optional<std::int64_t> counter;
    };
    std::vector<Undo> m_undo;
    int m_journalDepth = 0;

    RecordTable& mutableTable(std::string_view key);
    void releaseTables();
};

// A table as its stored document: a compact JSON array of the records in store order. With
// `drain`, `out` is handed over (to be emptied) each time it passes `pieceSize` bytes, so that a big
// table is never held whole; what is left at the end stays in `out`.
void appendTableArray(std::string& out, const RecordTable& table, std::size_t pieceSize = 0,
                      const std::function<void(std::string& out)>& drain = {});

// The counters as a compact JSON object, table key to integer.
std::string encodeCounters(const Counters& counters);
// The number part of a record number with the table's prefix (EMP-0042 gives 42), or 0 when the
// text is not such a number.
std::int64_t recordNumberValue(std::string_view number, std::string_view prefix);

// A JSON number as a counter: its whole part, clamped to 64 bits.
std::int64_t counterValue(const Json& number);

} // namespace tallivant
