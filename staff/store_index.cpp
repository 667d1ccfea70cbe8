#include "store_index.h"

namespace tallivant::staff {

namespace {

int monthKey(const Date& d) {
    return d.year * 12 + (d.month - 1);
}

const StoreIndex::Records kNoRecords;

// One index per thread, for the store it was last asked about. The serial tells a new store from
// a dead one that happened to live at the same address with the same revision.
struct Cache {
    const RecordStore* store = nullptr;
    std::uint64_t serial = 0;
    std::uint64_t revision = 0;
    std::shared_ptr<const StoreIndex> index;
};
thread_local Cache t_cache;

} // namespace

std::shared_ptr<const StoreIndex> StoreIndex::of(const RecordStore& store) {
    Cache& c = t_cache;
    if (!c.index || c.store != &store || c.serial != store.serial() || c.revision != store.revision()) {
        c.index.reset(); // let the old index go before the new one is built
        c.index = std::make_shared<const StoreIndex>(store);
        c.store = &store;
        c.serial = store.serial();
        c.revision = store.revision();
    }
    return c.index;
}

StoreIndex::PerEmployee* StoreIndex::bucket(const Value& ref) {
    const auto* id = std::get_if<std::string>(&ref);
    if (!id) return nullptr; // only a text can equal a record id
    auto it = m_employees.find(std::string_view(*id));
    return it == m_employees.end() ? nullptr : &it->second;
}

const StoreIndex::PerEmployee* StoreIndex::find(std::string_view id) const {
    auto it = m_employees.find(id);
    return it == m_employees.end() ? nullptr : &it->second;
}

StoreIndex::StoreIndex(const RecordStore& store) {
    // Only the records of employees who exist count. Attendance, leave and advances of an employee
    // deleted on another device while this one recorded them belong to nobody: they stay out of
    // every figure, list and sheet until they are given to an employee or deleted.
    m_employees.reserve(store.table("employees").size() + 1);
    for (const Record& e : store.table("employees"))
        m_employees.try_emplace(std::string_view(e.id));
    const RecordTable& attendance = store.table("attendance");
    m_days.reserve(attendance.size() / 8 + 1);
    // Attendance is mostly entered day by day, so the day and month of a record are usually those
    // of the one before: remember them instead of hashing again.
    long long lastDay = 0;
    Records* dayRecords = nullptr;
    int lastMonth = 0;
    Records* monthRecords = nullptr;
    for (const Record& r : attendance) {
        PerEmployee* e = bucket(r.get("employee"));
        if (!e) continue;
        std::optional<Date> date = readDate(r.get("date"));
        if (!date) continue; // a record without a readable date belongs to no day and no month
        const int key = monthKey(*date);
        const long long day = toDayNumber(*date);
        if (!dayRecords || day != lastDay) {
            dayRecords = &m_days[day];
            lastDay = day;
        }
        if (!monthRecords || key != lastMonth) {
            monthRecords = &m_months[key];
            lastMonth = key;
        }
        dayRecords->push_back(&r);
        monthRecords->push_back(&r);
        Month* month = nullptr;
        for (auto it = e->months.rbegin(); it != e->months.rend(); ++it) {
            if (it->key == key) {
                month = &*it;
                break;
            }
        }
        if (!month) month = &e->months.emplace_back(Month{key, {}});
        month->records.push_back(&r);
    }
    for (const Record& r : store.table("leaves"))
        if (PerEmployee* e = bucket(r.get("employee"))) e->leaves.push_back(&r);
    for (const Record& r : store.table("advances"))
        if (PerEmployee* e = bucket(r.get("employee"))) e->advances.push_back(&r);
}

const StoreIndex::Records& StoreIndex::monthAttendance(std::string_view employeeId, const Date& month) const {
    const PerEmployee* e = find(employeeId);
    if (!e) return kNoRecords;
    const int key = monthKey(month);
    for (const Month& m : e->months)
        if (m.key == key) return m.records;
    return kNoRecords;
}

const StoreIndex::Records& StoreIndex::monthAttendance(const Date& month) const {
    auto it = m_months.find(monthKey(month));
    return it == m_months.end() ? kNoRecords : it->second;
}

const StoreIndex::Records& StoreIndex::attendanceOn(const Date& day) const {
    auto it = m_days.find(toDayNumber(day));
    return it == m_days.end() ? kNoRecords : it->second;
}

const StoreIndex::Records& StoreIndex::leaves(std::string_view employeeId) const {
    const PerEmployee* e = find(employeeId);
    return e ? e->leaves : kNoRecords;
}

const StoreIndex::Records& StoreIndex::advances(std::string_view employeeId) const {
    const PerEmployee* e = find(employeeId);
    return e ? e->advances : kNoRecords;
}

} // namespace tallivant::staff
