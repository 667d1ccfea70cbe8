/*
 * Generates the benchmarks' data in two forms: documents on disk, written through an AppController
 * as one change, and RecordStores kept in memory. Employees are made first, because the
 * attendance, leave and advance records refer to the ids those inserts return. A folder's name
 * carries its four sizes, so a later run with the same sizes finds the folder and skips the
 * writing. The clock and the held stores are function-local statics, built on first use.
 */
#include "bench_data.h"

#include "staff/app.h"

#include <filesystem>
#include <map>
#include <memory>
#include <random>

namespace tallivant::bench {

void writeDataFolder(const std::string& folder, int employees, int attendance, int leaves, int advances) {
    AppController c(staff::app(), DocumentFolder(staff::app().id, folder));
    c.loadAll();
    // Through a change, as the program writes: every record passes the same check.
    AppController::Change store = c.begin();
    // For one seed mt19937 gives the same sequence everywhere, and % keeps the results equal
    // across standard libraries, which a distribution would not promise. Adding or removing a draw
    // shifts all the random values after it.
    std::mt19937 rng(42);
    static const char* const kDepts[] = {"Admin", "Sales", "Production", "Store", "Drivers"};
    static const char* const kStatuses[] = {"Present", "Present", "Present", "Present", "Absent", "Half day", "Leave"};
    std::vector<std::string> ids;
    for (int i = 0; i < employees; ++i) {
        RecordMap v;
        v.set("name", "Employee " + std::to_string(i));
        v.set("dept", std::string(kDepts[i % 5]));
        v.set("designation", std::string("Officer"));
        v.set("phone", "+92 300 555" + std::to_string(1000 + i));
        v.set("joined", std::string("2024-01-15"));
        v.set("salary", std::int64_t{40000 + (i % 50) * 1000});
        v.set("otrate", std::int64_t{300});
        v.set("shift", std::string(i % 3 == 0 ? "08:00" : "09:00"));
        v.set("grace", std::int64_t{10});
        v.set("leaves", std::int64_t{14});
        v.set("bank", "PK00 BANK " + std::to_string(100000 + i));
        v.set("status", std::string(i % 20 == 0 ? "Left" : "Active"));
        ids.push_back(store.insert("employees", std::move(v), true).id);
    }
    const Date start{2026, 1, 1};
    for (int i = 0; i < attendance; ++i) {
        RecordMap v;
        // Goes through all employees before moving on a day, so nobody has two records for one
        // date. With 2,000 employees, i = 4001 is employee 1 on day 2, 3 January. The modulo needs
        // at least one employee.
        v.set("employee", ids[static_cast<std::size_t>(i) % ids.size()]);
        v.set("date", dateText(addDays(start, i / static_cast<int>(ids.size()))));
        const std::string status = kStatuses[rng() % 7];
        v.set("status", status);
        v.set("in", "09:0" + std::to_string(rng() % 10));
        v.set("out", std::string("18:00"));
        v.set("ot", std::int64_t{static_cast<std::int64_t>(rng() % 3)});
        if (status == "Leave") v.set("paidleave", std::string("Paid"));
        store.insert("attendance", std::move(v), false);
    }
    for (int i = 0; i < leaves; ++i) {
        RecordMap v;
        v.set("employee", ids[rng() % ids.size()]);
        v.set("type", std::string("Annual"));
        // Offsets 0 to 329 end on 26 November, so a leave of up to three more days stays within
        // 2026.
        Date from = addDays(start, static_cast<long long>(rng() % 330));
        v.set("from", dateText(from));
        v.set("to", dateText(addDays(from, static_cast<long long>(rng() % 4))));
        v.set("status", std::string(i % 3 == 0 ? "Pending" : "Approved"));
        v.set("reason", std::string("Family matters"));
        store.insert("leaves", std::move(v), false);
    }
    for (int i = 0; i < advances; ++i) {
        RecordMap v;
        v.set("employee", ids[rng() % ids.size()]);
        v.set("date", dateText(addDays(start, static_cast<long long>(rng() % 330))));
        v.set("amount", std::int64_t{static_cast<std::int64_t>(1000 * (1 + rng() % 20))});
        v.set("notes", std::string("Advance"));
        store.insert("advances", std::move(v), false);
    }
    store.commit();
}

std::string sharedDataFolder(int employees, int attendance, int leaves, int advances) {
    std::string folder = "/tmp/tallivant-bench-" + std::to_string(employees) + "-" + std::to_string(attendance) + "-" +
                         std::to_string(leaves) + "-" + std::to_string(advances);
    // The attendance document alone marks a folder as filled. After a change to the generated
    // data, delete the old folder, or its earlier records are used again.
    if (!std::filesystem::exists(folder + "/attendance.json.json"))
        writeDataFolder(folder, employees, attendance, leaves, advances);
    return folder;
}

const FixedDayClock& benchClock() {
    static const FixedDayClock clock{Date{2024, 6, 28}};
    return clock;
}

const RecordStore& heldStore(void (*fill)(RecordStore&)) {
    static std::map<void (*)(RecordStore&), std::unique_ptr<RecordStore>> stores;
    // The first call with a given function inserts a null pointer here, which the test below takes
    // as "not filled yet".
    std::unique_ptr<RecordStore>& store = stores[fill];
    if (!store) {
        store = std::make_unique<RecordStore>(staff::app(), benchClock());
        fill(*store);
    }
    return *store;
}

} // namespace tallivant::bench
