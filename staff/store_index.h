#pragma once

#include "core/date.h"
#include "core/record_store.h"

#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tallivant::staff {

// The staff tables grouped the way the rules read them, so that a report over a whole year of
// attendance does not rescan the table once per employee. Built from one store at one revision
// and rebuilt after any change; every list keeps store order, so results match a plain scan.
//
// Records whose "employee" is no employee of the store are left out of every list.
//
// The pointers refer into the store: hold the index only while the store is unchanged.
class StoreIndex {
public:
    using Records = std::vector<const Record*>;

    // The index of the store as it is now, built on first use after each change.
    static std::shared_ptr<const StoreIndex> of(const RecordStore& store);

    explicit StoreIndex(const RecordStore& store);

    // Attendance whose "employee" is this id and whose date reads as a day in the month of `month`.
    const Records& monthAttendance(std::string_view employeeId, const Date& month) const;
    // Attendance of any employee whose date reads as a day in the month of `month`.
    const Records& monthAttendance(const Date& month) const;
    // Attendance of any employee whose date reads as `day`.
    const Records& attendanceOn(const Date& day) const;
    // Leave requests and advances whose "employee" is this id.
    const Records& leaves(std::string_view employeeId) const;
    const Records& advances(std::string_view employeeId) const;

private:
    struct Month {
        int key;
        Records records;
    };
    struct PerEmployee {
        std::vector<Month> months; // few per employee: a linear search wins
        Records leaves;
        Records advances;
    };
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };

    // Keys point into the store's records.
    std::unordered_map<std::string_view, PerEmployee, Hash, std::equal_to<>> m_employees;
    std::unordered_map<int, Records> m_months;
    std::unordered_map<long long, Records> m_days;

    PerEmployee* bucket(const Value& ref);
    const PerEmployee* find(std::string_view id) const;
};

} // namespace tallivant::staff
