// The core's two hand-written parts against the standard library and nlohmann/json on the same
// data: the record table's own hash index against std::unordered_map, and the record reader
// against nlohmann's SAX reader. A hand-written part stays only where it wins clearly.
#include "bench_data.h"
#include "core/json.h"
#include "staff/app.h"

#include <benchmark/benchmark.h>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <unordered_map>
#include <vector>

using namespace tallivant;

namespace {

// The benchmark folders: 2,000 employees with 60,000 attendance days, and 8,000 with 240,000.
std::string folder(const benchmark::State& state) {
    const int employees = static_cast<int>(state.range(0));
    return bench::sharedDataFolder(employees, employees * 30, employees, employees);
}

// The first call for a size may generate the whole data folder, so the benchmarks call this before
// their timed loops.
std::string attendanceText(const benchmark::State& state) {
    std::ifstream in(folder(state) + "/attendance.json.json", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<Record> attendanceRecords(const std::string& text) {
    std::vector<Record> records;
    parseRecordArray(text, [&](Value* id, RecordMap&& values) {
        // The id arrives apart from the values and may be null; such a record gets an empty id.
        records.push_back(Record{"attendance", id ? valueText(*id) : std::string(), std::move(values)});
    });
    return records;
}

// Ids to look up: every record's, in a shuffled but fixed order, so that lookups do not walk the
// table in its own order.
std::vector<std::string> lookupOrder(const std::vector<Record>& records) {
    std::vector<std::string> ids;
    ids.reserve(records.size());
    // 7919 is prime, so unless the record count is a multiple of it, the steps reach each index
    // exactly once before repeating. With 60,000 records the order starts 0, 7919, 15838, and i =
    // 8 wraps to 63352 - 60000 = 3352. The list must not be empty, as its size is the divisor.
    for (std::size_t i = 0, step = 7919 % records.size(); i < records.size(); ++i)
        ids.push_back(records[(i * step) % records.size()].id);
    return ids;
}

void BM_IndexBuild_RecordStore(benchmark::State& state) {
    const std::vector<Record> records = attendanceRecords(attendanceText(state));
    for (auto _ : state) {
        // The store is built inside the loop, so every pass starts from an empty index and its
        // growth is part of the time.
        RecordStore store(staff::app(), bench::benchClock());
        for (const Record& r : records)
            store.put(r);
        benchmark::DoNotOptimize(store.table("attendance").size());
    }
}
BENCHMARK(BM_IndexBuild_RecordStore)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

void BM_IndexBuild_UnorderedMap(benchmark::State& state) {
    const std::vector<Record> records = attendanceRecords(attendanceText(state));
    for (auto _ : state) {
        // The same shape a table needs: records in insertion order, and lookup by id.
        std::vector<Record> slots;
        std::unordered_map<std::string, std::size_t> index;
        for (const Record& r : records) {
            // One hash lookup serves both cases. slots.size() is the position the record would
            // take: the third new id gets 2. When the id is already there, try_emplace leaves its
            // position alone and the record replaces the old one in that slot, which keeps the
            // insertion order.
            auto [it, added] = index.try_emplace(r.id, slots.size());
            if (added)
                slots.push_back(r);
            else
                slots[it->second] = r;
        }
        benchmark::DoNotOptimize(slots.size());
    }
}
BENCHMARK(BM_IndexBuild_UnorderedMap)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

void BM_IndexFind_RecordStore(benchmark::State& state) {
    const std::vector<Record> records = attendanceRecords(attendanceText(state));
    // Filled before the loop, so that the time below is lookups alone.
    RecordStore store(staff::app(), bench::benchClock());
    for (const Record& r : records)
        store.put(r);
    const std::vector<std::string> ids = lookupOrder(records);
    for (auto _ : state)
        for (const std::string& id : ids)
            benchmark::DoNotOptimize(store.find("attendance", id));
    // One pass looks up every id once, so the rate is lookups per second: 60,000 items a pass for
    // Arg(2000).
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * ids.size()));
}
BENCHMARK(BM_IndexFind_RecordStore)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

void BM_IndexFind_UnorderedMap(benchmark::State& state) {
    const std::vector<Record> records = attendanceRecords(attendanceText(state));
    std::vector<Record> slots;
    std::unordered_map<std::string, std::size_t> index;
    for (const Record& r : records) {
        index.emplace(r.id, slots.size());
        slots.push_back(r);
    }
    const std::vector<std::string> ids = lookupOrder(records);
    for (auto _ : state)
        for (const std::string& id : ids) {
            auto it = index.find(id);
            // The end test and the step from position to record belong to the measured work: the
            // index holds positions, and a caller needs the record.
            benchmark::DoNotOptimize(it == index.end() ? nullptr : &slots[it->second]);
        }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * ids.size()));
}
BENCHMARK(BM_IndexFind_UnorderedMap)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

void BM_ReadRecords_Ours(benchmark::State& state) {
    const std::string text = attendanceText(state);
    std::size_t count = 0;
    for (auto _ : state) {
        // Reset on each pass, so the counter reports the records of one read and can be compared
        // with the count of the nlohmann benchmark.
        count = 0;
        parseRecordArray(text, [&](Value*, RecordMap&& values) {
            benchmark::DoNotOptimize(values);
            ++count;
        });
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["records"] = static_cast<double>(count);
}
BENCHMARK(BM_ReadRecords_Ours)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

// nlohmann's SAX reader building the same records: one map of values per object of the array.
class RecordSax : public nlohmann::json_sax<nlohmann::json> {
public:
    std::size_t records = 0;
    bool null() override { return put(std::monostate{}); }
    bool boolean(bool v) override { return put(v); }
    bool number_integer(number_integer_t v) override { return put(static_cast<std::int64_t>(v)); }
    // nlohmann reports non-negative integers here and negative ones through number_integer. Both
    // become int64, so a field has one integer type whatever its sign.
    bool number_unsigned(number_unsigned_t v) override { return put(static_cast<std::int64_t>(v)); }
    bool number_float(number_float_t v, const string_t&) override { return put(static_cast<double>(v)); }
    bool string(string_t& v) override { return put(std::move(v)); }
    // JSON text has no binary values, so this is not reached when reading it; false would stop the
    // parse.
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override {
        // The outer array is depth 1, so an object that brings the depth to 2 is a record and
        // starts with an empty map. Deeper objects leave the map as it is.
        if (++m_depth == 2) m_values = RecordMap();
        return true;
    }
    bool key(string_t& k) override {
        m_key = std::move(k);
        return true;
    }
    bool end_object() override {
        // Tests the depth before lowering it, so it matches the object that start_object counted
        // as 2. Testing after the decrement would count nested objects instead.
        if (m_depth-- == 2) {
            benchmark::DoNotOptimize(m_values);
            ++records;
        }
        return true;
    }
    bool start_array(std::size_t) override {
        ++m_depth;
        return true;
    }
    bool end_array() override {
        --m_depth;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    bool put(Value v) {
        // Keeps just the direct fields of a record. In [{"a":1,"b":[2,3]}] the value 1 arrives at
        // depth 2 and is stored under "a", while 2 and 3 arrive at depth 3 and are dropped.
        // Returning true in both cases lets the parse go on.
        if (m_depth == 2) m_values.set(m_key, std::move(v));
        return true;
    }
    // Counts open arrays and objects together, so every start method must have its matching
    // decrement.
    int m_depth = 0;
    std::string m_key;
    RecordMap m_values;
};

void BM_ReadRecords_NlohmannSax(benchmark::State& state) {
    const std::string text = attendanceText(state);
    std::size_t count = 0;
    for (auto _ : state) {
        // The handler carries its depth and record count, so each pass needs a new one.
        RecordSax sax;
        nlohmann::json::sax_parse(text, &sax);
        count = sax.records;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["records"] = static_cast<double>(count);
}
BENCHMARK(BM_ReadRecords_NlohmannSax)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
