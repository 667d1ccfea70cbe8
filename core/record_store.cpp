/*
 * Keeps each table's records in a vector of slots, found by id through an open-addressed hash
 * index, and layers change tracking on top. A removed record leaves a dead slot until compaction,
 * so slot numbers hold in between. While a journal is open, put, remove, setSettings and
 * setCounter push what they replaced onto one undo list, which a rollback replays backwards;
 * compaction is held meanwhile because undo entries name slots. Changes also raise a revision and
 * note the name of what changed, for takeDirty to hand over. Number counters and remote changes go
 * through the same setters, so they can be rolled back too.
 */
#include "record_store.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace tallivant {

namespace {
// Stands for "not found", since bucket 0 is a valid position.
constexpr std::size_t kNoBucket = static_cast<std::size_t>(-1);
}

// Linear probing from the hash's home bucket. A bucket holds the hash tag in its upper 32 bits and
// slot + 1 below, with 0 for empty. The loop ends only at a match or an empty bucket, so the index
// must never be full; put and rebuildIndex keep it at most half used.
std::size_t RecordTable::findBucket(std::string_view id) const {
    if (m_buckets.empty()) return kNoBucket;
    const std::size_t hash = hashOf(id);
    const std::uint64_t tag = tagOf(hash);
    const std::size_t mask = m_buckets.size() - 1;
    for (std::size_t b = hash & mask;; b = (b + 1) & mask) {
        std::uint64_t v = m_buckets[b];
        if (v == 0) return kNoBucket;
        // The tag rules out most other ids without touching their records; the id comparison
        // settles equal tags.
        if ((v & 0xFFFFFFFF00000000ull) == tag && m_slots[slotOf(v)].id == id) return b;
    }
}

const Record* RecordTable::find(std::string_view id) const {
    std::size_t b = findBucket(id);
    return b == kNoBucket ? nullptr : &m_slots[slotOf(m_buckets[b])];
}

// The slot must already hold its record, as the hash comes from the id there. Nothing checks for
// the id being indexed already: callers make sure of that.
void RecordTable::insertIndex(std::size_t slot) {
    const std::size_t hash = hashOf(m_slots[slot].id);
    const std::size_t mask = m_buckets.size() - 1;
    std::size_t b = hash & mask;
    while (m_buckets[b] != 0)
        b = (b + 1) & mask;
    // slot + 1 keeps slot 0 from looking like an empty bucket.
    m_buckets[b] = tagOf(hash) | static_cast<std::uint64_t>(slot + 1);
}

void RecordTable::eraseBucket(std::size_t hole) {
    // Shift later members of the probe run back so lookups never stop early at the hole.
    const std::size_t mask = m_buckets.size() - 1;
    m_buckets[hole] = 0;
    for (std::size_t b = (hole + 1) & mask; m_buckets[b] != 0; b = (b + 1) & mask) {
        // A record may move back only if its probe still reaches the hole. With the hole at 5 and
        // b at 6, a home of 5 moves and a home of 6 stays. Across the end of 16 buckets, hole 15
        // and b 0, a home of 15 moves.
        std::size_t home = hashOf(m_slots[slotOf(m_buckets[b])].id) & mask;
        // Move it when its home lies cyclically at or before the hole.
        bool movable = (b > hole) ? (home <= hole || home > b) : (home <= hole && home > b);
        if (movable) {
            m_buckets[hole] = m_buckets[b];
            m_buckets[b] = 0;
            hole = b;
        }
    }
}

// The size is a power of two, which the `& mask` probing needs, and at least twice the capacity:
// 20 gives 64. Dead slots are not indexed.
void RecordTable::rebuildIndex(std::size_t capacity) {
    std::size_t size = 16;
    while (size < capacity * 2)
        size *= 2;
    m_buckets.assign(size, 0);
    for (std::size_t i = 0; i < m_slots.size(); ++i)
        if (m_live[i]) insertIndex(i);
}

void RecordTable::reserve(std::size_t n) {
    m_slots.reserve(n);
    m_live.reserve(n);
    if (m_buckets.size() < n * 2) rebuildIndex(n);
}

// A known id keeps its slot, so replacing a record does not change the table's order. The old
// record is returned for the undo list.
std::optional<Record> RecordTable::put(Record record) {
    std::size_t b = findBucket(record.id);
    if (b != kNoBucket) {
        Record& slot = m_slots[slotOf(m_buckets[b])];
        std::optional<Record> previous = std::move(slot);
        slot = std::move(record);
        return previous;
    }
    // Dead slots count towards the load too. The first record makes 32 buckets, enough for 16
    // slots; the 17th asks for 34 and gets 128. This must precede push_back, or the rebuild would
    // index the new slot and insertIndex would add it again.
    if ((m_slots.size() + 1) * 2 > m_buckets.size()) rebuildIndex(std::max<std::size_t>(m_slots.size() + 1, 8) * 2);
    m_slots.push_back(std::move(record));
    m_live.push_back(1);
    ++m_count;
    insertIndex(m_slots.size() - 1);
    return std::nullopt;
}

// The returned slot number is good for restore only while compaction is held, since the last step
// here may renumber the slots.
std::optional<std::pair<std::size_t, Record>> RecordTable::take(std::string_view id) {
    std::size_t b = findBucket(id);
    if (b == kNoBucket) return std::nullopt;
    std::size_t slot = slotOf(m_buckets[b]);
    eraseBucket(b);
    m_live[slot] = 0;
    std::pair<std::size_t, Record> out{slot, std::move(m_slots[slot])};
    // An empty record stands in the dead slot until compaction removes it.
    m_slots[slot] = Record{};
    --m_count;
    ++m_dead;
    compactIfSparse();
    return out;
}

// Needs the slot that take gave, still dead and with no compaction since; neither that nor a
// duplicate id is checked.
void RecordTable::restore(std::size_t slot, Record record) {
    m_slots[slot] = std::move(record);
    m_live[slot] = 1;
    ++m_count;
    --m_dead;
    insertIndex(slot);
}

// Undoes an append, so the last slot must be live and indexed. Undoing in reverse order ensures
// this: a record appended and then removed is restored before it is dropped.
void RecordTable::dropLast() {
    std::size_t b = findBucket(m_slots.back().id);
    eraseBucket(b);
    m_slots.pop_back();
    m_live.pop_back();
    --m_count;
}

void RecordTable::clear() {
    *this = RecordTable{};
}

void RecordTable::compactIfSparse() {
    // Waits for more than 64 dead slots that are also more than half: 65 dead of 100 compacts, 65
    // of 200 does not. This spreads the cost of moving records over many removals.
    if (!m_holdCompaction && m_dead > 64 && m_dead * 2 > m_slots.size()) compact();
}

// Slides live records down in order. Slot numbers change, so the index is rebuilt and pointers
// obtained from find no longer hold.
void RecordTable::compact() {
    std::size_t out = 0;
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        if (!m_live[i]) continue;
        // Skips moving a record onto itself, which could empty it.
        if (out != i) m_slots[out] = std::move(m_slots[i]);
        ++out;
    }
    m_slots.resize(out);
    m_live.assign(out, 1);
    m_dead = 0;
    rebuildIndex(out);
}

RecordStore::RecordStore(const AppDefinition& app, const Clock& clock)
    : m_app(&app)
    , m_clock(&clock) {
    // Gives each store in the process its own serial; the counter is atomic so that stores made on
    // different threads do not share one.
    static std::atomic<std::uint64_t> lastSerial{0};
    m_serial = ++lastSerial;
}

const RecordTable& RecordStore::table(std::string_view key) const {
    // A table not yet written to reads as this shared empty one, so reading creates no entry.
    static const RecordTable kEmpty;
    auto it = m_tables.find(std::string(key));
    return it == m_tables.end() ? kEmpty : it->second;
}

RecordTable& RecordStore::mutableTable(std::string_view key) {
    return m_tables[std::string(key)];
}

const Record* RecordStore::find(std::string_view table, std::string_view id) const {
    return this->table(table).find(id);
}

// Settings and counters do not count: a store with only those is still empty.
bool RecordStore::isEmpty() const {
    for (const auto& t : m_app->tables)
        if (!table(t.key).empty()) return false;
    return true;
}

void RecordStore::setSettings(RecordMap settings) {
    if (m_journalDepth > 0) {
        Undo u;
        u.kind = Undo::Kind::settings;
        // The old settings can be moved out because they are overwritten just below.
        u.settings = std::move(m_settings);
        m_undo.push_back(std::move(u));
    }
    m_settings = std::move(settings);
    markDirty("_settings");
}

void RecordStore::setCounter(std::string_view table, std::int64_t value) {
    if (m_journalDepth > 0) {
        Undo u;
        u.kind = Undo::Kind::counter;
        u.table = table;
        // Left unset when the counter did not exist, which tells the rollback to erase it.
        if (const std::int64_t* old = m_counters.find(table)) u.counter = *old;
        m_undo.push_back(std::move(u));
    }
    m_counters.set(table, value);
    markDirty("_counters");
}

void RecordStore::put(Record record) {
    // Copied first, because the record is moved away before the undo entry and markDirty need the
    // name.
    std::string table = record.table;
    if (const TableDef* def = findTable(*m_app, table); def && def->numberPrefix) {
        const std::int64_t number = recordNumberValue(entryText(record.values, "number"), *def->numberPrefix);
        const std::int64_t* seen = m_numbersSeen.find(table);
        // Remembers the highest number stored, so nextNumber scans the table only when that is
        // ahead of the counter. Removal and rollback do not lower it; nextNumber corrects it.
        if (number > 0 && (!seen || number > *seen)) m_numbersSeen.set(table, number);
    }
    RecordTable& t = mutableTable(table);
    std::optional<Record> previous = t.put(std::move(record));
    if (m_journalDepth > 0) {
        Undo u;
        u.kind = previous ? Undo::Kind::replaced : Undo::Kind::appended;
        u.table = table;
        u.record = std::move(previous);
        m_undo.push_back(std::move(u));
    }
    markDirty(table);
}

// Leaves no undo entry, so call it with no journal open: a rollback could not bring the records
// back, and earlier entries would name slots that are gone.
void RecordStore::clearTable(std::string_view table) {
    mutableTable(table).clear();
    markDirty(table);
}

void RecordStore::reserveTable(std::string_view table, std::size_t records) {
    mutableTable(table).reserve(records);
}

void RecordStore::remove(std::string_view table, std::string_view id) {
    RecordTable& t = mutableTable(table);
    // Must be set before take, which may compact at once and so make the slot number kept for the
    // undo wrong.
    t.m_holdCompaction = m_journalDepth > 0;
    auto taken = t.take(id);
    if (taken && m_journalDepth > 0) {
        Undo u;
        u.kind = Undo::Kind::removed;
        u.table = table;
        u.slot = taken->first;
        u.record = std::move(taken->second);
        m_undo.push_back(std::move(u));
    }
    markDirty(table);
}

// Journals nest. The returned mark is the list's length now, and each open is matched by one
// closeJournal or one rollbackTo with that mark.
std::size_t RecordStore::openJournal() {
    ++m_journalDepth;
    return m_undo.size();
}

// Newest first, since dropLast and restore need the table exactly as the change left it. The
// tables are changed directly, not through the store's setters, which would add new entries to the
// list being undone. Names already marked dirty stay so.
void RecordStore::rollbackTo(std::size_t mark) {
    while (m_undo.size() > mark) {
        Undo& u = m_undo.back();
        switch (u.kind) {
        case Undo::Kind::replaced:
            mutableTable(u.table).put(std::move(*u.record));
            break;
        case Undo::Kind::appended:
            mutableTable(u.table).dropLast();
            break;
        case Undo::Kind::removed:
            mutableTable(u.table).restore(u.slot, std::move(*u.record));
            break;
        case Undo::Kind::settings:
            m_settings = std::move(u.settings);
            break;
        case Undo::Kind::counter:
            if (u.counter)
                m_counters.set(u.table, *u.counter);
            else
                m_counters.erase(u.table);
            break;
        }
        m_undo.pop_back();
    }
    // Records may sit elsewhere in memory now: derived indexes must rebuild.
    ++m_revision;
    if (--m_journalDepth == 0) releaseTables();
}

void RecordStore::closeJournal() {
    // An inner close keeps its entries, so that the enclosing journal can still undo them.
    if (--m_journalDepth > 0) return;
    m_undo.clear();
    releaseTables();
}

// Runs when the outermost journal ends and no undo entry names a slot any more, so the compaction
// held back can happen now.
void RecordStore::releaseTables() {
    for (auto& [key, table] : m_tables) {
        table.m_holdCompaction = false;
        table.compactIfSparse();
    }
}

// The revision rises on each call, while a name is listed once until takeDirty empties the list.
void RecordStore::markDirty(std::string_view name) {
    ++m_revision;
    if (std::find(m_dirty.begin(), m_dirty.end(), name) == m_dirty.end()) m_dirty.emplace_back(name);
}

std::vector<std::string> RecordStore::takeDirty() {
    std::vector<std::string> out;
    out.swap(m_dirty);
    return out;
}

namespace {
std::string base36(std::uint64_t v) {
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    if (v == 0) return "0";
    std::string s;
    // Remainders come lowest digit first, hence the reversal: 71 gives "z", then "1", and becomes
    // "1z". Zero would skip the loop and is handled above.
    while (v > 0) {
        s += kDigits[v % 36];
        v /= 36;
    }
    std::reverse(s.begin(), s.end());
    return s;
}
} // namespace

// The sequence number keeps ids drawn in the same microsecond apart. A clock before the epoch
// counts as 0, as the unsigned cast would turn it into a huge number.
std::string RecordStore::newId() {
    std::int64_t now = m_clock->nowMicros();
    return base36(static_cast<std::uint64_t>(std::max<std::int64_t>(now, 0))) +
           base36(static_cast<std::uint64_t>(m_idSequence++));
}

std::string RecordStore::nextNumber(std::string_view table) {
    const std::int64_t* current = m_counters.find(table);
    // A counter from a file or another device may already be at the largest integer; it then
    // stays there (numbers may repeat) instead of overflowing.
    // A counter below zero (a damaged file or backup) counts from zero: never a number like EMP-00-4.
    std::int64_t last = current && *current > 0 ? *current : 0;
    // With the counter at 5, 20 seen and 12 the highest still stored, the seen value drops to 12
    // and the next number is 13.
    if (const std::int64_t* seen = m_numbersSeen.find(table); seen && *seen > last) {
        // A number ahead of the counter was stored at some point; it may since have been deleted
        // or rolled back, so only what the table holds now counts. Numbers typed ahead are rare,
        // and once passed they cost nothing more.
        const std::int64_t highest = highestNumber(table);
        m_numbersSeen.set(table, highest);
        last = std::max(last, highest);
    }
    std::int64_t next = last == std::numeric_limits<std::int64_t>::max() ? last : last + 1;
    setCounter(table, next);
    std::string digits = std::to_string(next);
    // Pads to four digits, so 42 becomes "0042"; 10000 keeps its five.
    if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
    const TableDef* def = findTable(*m_app, table);
    return (def && def->numberPrefix ? *def->numberPrefix : std::string()) + digits;
}

// Reads the whole table. Numbers without the prefix or with other characters after it count as 0,
// as does a table without a prefix.
std::int64_t RecordStore::highestNumber(std::string_view table) const {
    const TableDef* def = findTable(*m_app, table);
    if (!def || !def->numberPrefix) return 0;
    std::int64_t highest = 0;
    for (const Record& r : this->table(table))
        highest = std::max(highest, recordNumberValue(entryText(r.values, "number"), *def->numberPrefix));
    return highest;
}

// "EMP-0042" with the prefix "EMP-" gives 42. A 0 means no usable number: another prefix, nothing
// after it, or a character that is not a digit.
std::int64_t recordNumberValue(std::string_view number, std::string_view prefix) {
    if (number.size() <= prefix.size() || number.compare(0, prefix.size(), prefix) != 0) return 0;
    std::string_view digits = number.substr(prefix.size());
    // Eighteen digits stay below 10^18, so the multiplication below cannot overflow 64 bits.
    if (digits.size() > 18) return 0;
    std::int64_t n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + (c - '0');
    }
    return n;
}

Record RecordStore::insert(std::string_view table, RecordMap values, bool numbered) {
    Record record{std::string(table), newId(), std::move(values)};
    // A number the caller supplied is kept. Drawing one here advances the counter before the
    // record is stored, and an open journal can undo both.
    if (numbered && entryText(record.values, "number").empty()) record.values.set("number", nextNumber(table));
    put(record);
    return record;
}

// Keys have the form applyRemote takes apart: table, slash, id. Settings and counters each form
// one entry under a name of their own.
std::vector<std::pair<std::string, std::string>> RecordStore::snapshot() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& def : m_app->tables) {
        for (const Record& r : table(def.key))
            out.emplace_back(def.key + "/" + r.id, encodeObject(r.values));
    }
    out.emplace_back("_settings/all", encodeObject(m_settings));
    out.emplace_back("_counters/all", encodeCounters(m_counters));
    return out;
}

void appendTableArray(std::string& out, const RecordTable& table, std::size_t pieceSize,
                      const std::function<void(std::string& out)>& drain) {
    out += '[';
    bool first = true;
    // One writer serves the whole array, so key texts prepared for one record can be reused for
    // the next.
    RecordWriter writer;
    for (const Record& r : table) {
        if (!first) out += ',';
        first = false;
        writer.append(out, r.id, r.values);
        // `drain` is expected to empty `out`; otherwise it is called again after each further
        // record. The text after the last drain, the closing bracket included, is left for the
        // caller.
        if (drain && out.size() >= pieceSize) drain(out);
    }
    out += ']';
}

std::string encodeCounters(const Counters& counters) {
    std::string out = "{";
    bool first = true;
    for (const auto& [key, value] : counters) {
        if (!first) out += ',';
        first = false;
        appendJsonString(out, key);
        out += ':';
        out += std::to_string(value);
    }
    out += '}';
    return out;
}

// The value must be a number, which the caller checks: std::get throws for other kinds. Fractions
// are cut towards zero, 7.9 to 7.
std::int64_t counterValue(const Json& number) {
    if (const auto* i = std::get_if<std::int64_t>(&number.data)) return *i;
    double d = std::trunc(std::get<double>(number.data));
    // Casting a double outside the 64-bit range is undefined, so values from 9.2e18, just under
    // the limit, go to the nearest end.
    if (d >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
    if (d <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(d);
}

// Splits the key at its first slash; a key with no slash or no collection is ignored. Absent text
// means deletion for a record, but leaves settings and counters as they are.
void RecordStore::applyRemote(std::string_view key, const std::optional<std::string>& text) {
    std::size_t slash = key.find('/');
    if (slash == std::string_view::npos || slash == 0) return;
    std::string_view collection = key.substr(0, slash);
    std::string_view id = key.substr(slash + 1);

    if (collection == "_settings") {
        if (text) {
            auto json = parseJson(*text);
            // The settings are replaced as a whole, not merged. Text that does not parse to an
            // object changes nothing, though the name is still marked dirty below.
            if (json && json->isObject()) setSettings(toRecordMap(std::move(json->object())));
        }
        markDirty("_settings");
        return;
    }
    if (collection == "_counters") {
        if (text) {
            auto json = parseJson(*text);
            if (json && json->isObject()) {
                for (const auto& [name, value] : json->object()) {
                    if (!value.isNumber()) continue;
                    std::int64_t remote = counterValue(value);
                    const std::int64_t* local = m_counters.find(name);
                    // The larger value wins, so a counter that has moved on here is not set back
                    // to numbers already given out.
                    if (!local || remote > *local) setCounter(name, remote);
                }
            }
        }
        markDirty("_counters");
        return;
    }
    // Records of a table the application does not define are dropped.
    if (!findTable(*m_app, collection)) return;
    if (!text) {
        remove(collection, id);
        return;
    }
    auto json = parseJson(*text);
    if (json && json->isObject()) {
        RecordMap values = toRecordMap(std::move(json->object()));
        values.erase("id"); // a record's values never hold its id
        put(Record{std::string(collection), std::string(id), std::move(values)});
    } else {
        // The text was unreadable, so a record already stored stays as it is and only the table is
        // marked.
        markDirty(collection);
    }
}

} // namespace tallivant
