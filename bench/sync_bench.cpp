// Sync on a store of 10,000 documents: a run that finds nothing to do (the device's own time, with
// the service answering from memory and its time counted apart), the first sync of everything to
// the test service on loopback over HTTP, and the key derivation.
#include "bench_data.h"
#include "core/errors.h"
#include "staff/app.h"
#include "support/memory_secure_store.h"
#include "sync/encrypted_sync_engine.h"
#include "sync/fake_service.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <memory>
#include <signal.h>
#include <unistd.h>

using namespace tallivant;

namespace {

using Clocked = std::chrono::steady_clock;

// 10,000 documents: 400 employees, 9,000 attendance days, 300 leave requests, 298 advances, the
// settings and the counters.
AppController& store10k() {
    static std::unique_ptr<AppController> c = [] {
        auto made = std::make_unique<AppController>(
            staff::app(), DocumentFolder(staff::app().id, bench::sharedDataFolder(400, 9000, 300, 298)));
        made->loadAll();
        return made;
    }();
    return *c;
}

// Times what the transport takes, so that the run's own time can be told apart.
class TimedTransport : public sync::SyncTransport {
public:
    TimedTransport(std::unique_ptr<sync::SyncTransport> inner, Clocked::duration& spent)
        : m_inner(std::move(inner))
        , m_spent(spent) {}
    sync::SyncAnswer post(const std::string& url, const std::string& body) override {
        const auto start = Clocked::now();
        sync::SyncAnswer answer = m_inner->post(url, body);
        m_spent += Clocked::now() - start;
        return answer;
    }

private:
    std::unique_ptr<sync::SyncTransport> m_inner;
    Clocked::duration& m_spent;
};

std::string tempFolder() {
    char name[] = "/tmp/tallivant-sync-bench-XXXXXX";
    if (!mkdtemp(name)) throw std::runtime_error("mkdtemp failed");
    return name;
}

void BM_SyncRunWithNoChanges(benchmark::State& state) {
    AppController& c = store10k();
    StoreAdapter& store = c.syncStore();
    test::FakeService service;
    Clocked::duration inRequests{};
    DocumentFolder folder("tallivant", tempFolder());
    sync::EncryptedSyncEngine engine(
        "tallivant", folder, std::make_shared<test::MemorySecureStore>(),
        std::make_unique<TimedTransport>(std::make_unique<test::FakeTransport>(service), inRequests), systemClock());
    engine.enable({"http://127.0.0.1:9", "bench", "correct horse battery", false});
    engine.run(store); // the first run pushes everything
    const std::size_t documents = store.snapshot().size();
    inRequests = {};
    Clocked::duration total{};
    for (auto _ : state) {
        const auto start = Clocked::now();
        if (engine.run(store) != 0) state.SkipWithError("a run with no changes took something");
        total += Clocked::now() - start;
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["documents"] = static_cast<double>(documents);
    state.counters["own_ms"] = std::chrono::duration<double, std::milli>(total - inRequests).count() / runs;
    state.counters["requests_ms"] = std::chrono::duration<double, std::milli>(inRequests).count() / runs;
}
BENCHMARK(BM_SyncRunWithNoChanges)->Unit(benchmark::kMillisecond);

// The test service on loopback, started once.
struct LoopbackService {
    pid_t pid = 0;
    int port = 0;
    LoopbackService() {
        std::string command = "/usr/bin/python3 " TALLIVANT_SYNC_DOUBLE " /dev/null";
        for (int i = 0; i < 20; ++i)
            command += " bench" + std::to_string(i);
        command += " & echo $! ; wait";
        m_pipe = popen(command.c_str(), "r");
        if (!m_pipe || std::fscanf(m_pipe, "%d %d", &pid, &port) != 2) throw std::runtime_error("no service");
    }
    ~LoopbackService() {
        kill(pid, SIGTERM);
        pclose(m_pipe);
    }

private:
    FILE* m_pipe = nullptr;
};

void BM_FirstSyncOverLoopback(benchmark::State& state) {
    static LoopbackService service;
    AppController& c = store10k();
    StoreAdapter& store = c.syncStore();
    int account = 0;
    double enableMs = 0, runMs = 0;
    for (auto _ : state) {
        // A fresh account each time: every run is a first sync into an empty cloud copy.
        DocumentFolder folder("tallivant", tempFolder());
        sync::EncryptedSyncEngine engine("tallivant", folder, std::make_shared<test::MemorySecureStore>(),
                                         std::make_unique<sync::CurlTransport>(), systemClock());
        const auto start = Clocked::now();
        engine.enable({"http://127.0.0.1:" + std::to_string(service.port), "bench" + std::to_string(account++),
                       "correct horse battery", false});
        const auto enabled = Clocked::now();
        engine.run(store);
        const auto done = Clocked::now();
        if (engine.state().shadow.size() != store.snapshot().size()) state.SkipWithError("not everything was sent");
        enableMs += std::chrono::duration<double, std::milli>(enabled - start).count();
        runMs += std::chrono::duration<double, std::milli>(done - enabled).count();
    }
    state.counters["turn_on_ms"] = enableMs / static_cast<double>(state.iterations());
    state.counters["first_run_ms"] = runMs / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FirstSyncOverLoopback)->Unit(benchmark::kMillisecond)->Iterations(3);

// To compare with: openssl kdf -keylen 64 -kdfopt digest:SHA256 -kdfopt pass:... -kdfopt salt:...
// -kdfopt iter:60000 PBKDF2 (bench/sync_kdf.sh runs both).
void BM_DeriveSyncKeys(benchmark::State& state) {
    const sync::Bytes salt = sync::asBytes("0123456789abcdef");
    for (auto _ : state)
        benchmark::DoNotOptimize(sync::deriveSyncKeys("correct horse battery", salt));
}
BENCHMARK(BM_DeriveSyncKeys)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
