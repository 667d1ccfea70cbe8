// The sync service holding 1,000,000 items for one account: one pull page as the service answers
// it, from the request body with the account's key to the JSON answer of 100 items, on SQLite and
// on PostgreSQL. The SQLite store is made on first use under /tmp (or at TALLIVANT_BENCH_SQLITE) and
// kept for later runs; PostgreSQL is measured when TALLIVANT_BENCH_PG names a database that the
// benchmark may fill (bench/syncd.sh makes one on a throwaway cluster).
#include "server/accounts.h"
#include "server/protocol.h"
#include "server/sync_store.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace tallivant::server;

namespace {

constexpr std::int64_t kItems = 1'000'000;
constexpr const char* kApp = "tallivant";
// A made-up key for the benchmark's own account.
constexpr const char* kKey = "7d1f0a9c3b5e48d2a6c4f1e09b8d7c6a5f4e3d2c1b0a99887766554433221100";

std::uint64_t mix(std::uint64_t x) { // splitmix64: tags spread over the index as real ones do
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

std::string tagOf(std::int64_t i) {
    char out[65];
    std::uint64_t h = static_cast<std::uint64_t>(i);
    for (int part = 0; part < 4; ++part) {
        h = mix(h);
        std::snprintf(out + part * 16, 17, "%016llx", static_cast<unsigned long long>(h));
    }
    return std::string(out, 64);
}

// A sealed record is some 350 characters of base64: nonce, an employee's JSON, the tag of the seal.
std::string blobOf(std::int64_t i) {
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string blob(348, 'A');
    std::uint64_t h = static_cast<std::uint64_t>(i) * 7919;
    for (std::size_t at = 0; at < blob.size(); ++at) {
        if (at % 10 == 0) h = mix(h);
        blob[at] = digits[(h >> (6 * (at % 10))) & 63];
    }
    return blob;
}

// Fills the store up to kItems items, going on from where an interrupted fill stopped.
std::unique_ptr<SyncStore> filled(const std::string& db) {
    std::unique_ptr<SyncStore> store = openStore(db);
    const std::string hash = accountKeyHash(kKey);
    std::optional<AccountMatch> account = store->accountByKeyHash(hash);
    if (!account) {
        store->addAccount("benchmark", hash, 0);
        account = store->accountByKeyHash(hash);
    }
    store->init(account->id, kApp, "AAAAAAAAAAAAAAAAAAAAAA==", "benchmark-verifier", false);
    std::int64_t have = store->pull(account->id, kApp, std::numeric_limits<std::int64_t>::max(), 1, kPageBytes).seq;
    if (have >= kItems) return store;

    std::fprintf(stderr, "filling %s from %lld to %lld items...\n", db.c_str(), static_cast<long long>(have),
                 static_cast<long long>(kItems));
    const auto start = std::chrono::steady_clock::now();
    std::vector<ItemVersion> batch;
    for (std::int64_t i = have; i < kItems;) {
        batch.clear();
        for (std::size_t n = 0; n < kMaxPushItems && i < kItems; ++n, ++i)
            batch.push_back({tagOf(i), 1'700'000'000'000 + i, false, blobOf(i)});
        if (!store->push(account->id, kApp, batch)) throw StoreError("the benchmark's push was refused");
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "filled in %.1f s\n", seconds);
    return store;
}

std::string sqlitePath() {
    if (const char* path = std::getenv("TALLIVANT_BENCH_SQLITE")) return path;
    std::filesystem::create_directories("/tmp/tallivant-bench-syncd");
    return "/tmp/tallivant-bench-syncd/sync-1m.db";
}

SyncStore* storeFor(const std::string& kind) {
    static std::map<std::string, std::unique_ptr<SyncStore>> stores;
    auto found = stores.find(kind);
    if (found != stores.end()) return found->second.get();
    std::string db;
    if (kind == "sqlite") {
        db = sqlitePath();
    } else if (const char* pg = std::getenv("TALLIVANT_BENCH_PG")) {
        db = pg;
    } else {
        return nullptr;
    }
    return stores.emplace(kind, filled(db)).first->second.get();
}

// Pages from random places in the million, as devices that last synced at different times ask.
void BM_PullPage(benchmark::State& state, const std::string& kind) {
    SyncStore* store = storeFor(kind);
    if (!store) {
        state.SkipWithError("TALLIVANT_BENCH_PG is not set");
        return;
    }
    std::mt19937_64 random(42);
    std::uniform_int_distribution<std::int64_t> since(0, kItems - 1);
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string body = std::string(R"({"account":")") + kKey +
                                 R"(","device_id":"benchmark-device-0000000000000000","app":"tallivant","since":)" +
                                 std::to_string(since(random)) + "}";
        Reply reply = handleOperation(*store, "pull", body);
        if (reply.status != 200) {
            state.SkipWithError(reply.body.c_str());
            break;
        }
        bytes += reply.body.size();
        benchmark::DoNotOptimize(reply);
    }
    state.counters["stored_items"] = static_cast<double>(kItems);
    state.counters["answer_bytes"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}

BENCHMARK_CAPTURE(BM_PullPage, sqlite, std::string("sqlite"))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_PullPage, postgresql, std::string("postgresql"))->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
