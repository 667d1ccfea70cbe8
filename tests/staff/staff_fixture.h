#pragma once

#include "core/clock.h"
#include "core/record_check.h"
#include "core/record_store.h"
#include "staff/app.h"
#include "support/records.h"

#include <gtest/gtest.h>
#include <string>

namespace tallivant::test {

// Writes into a bare store through the check every person-driven write passes (what a change
// does), so that sample data loaded here is held to the same rules as in the program.
class CheckedInserter : public RecordInserter {
public:
    explicit CheckedInserter(RecordStore& store)
        : m_store(store) {}
    const RecordStore& store() const override { return m_store; }
    Record insert(std::string_view table, RecordMap values, bool numbered = false) override {
        Record record{std::string(table), m_store.newId(), std::move(values)};
        CheckResult checked = checkRecord(tableByKey(m_store.definition(), table), record, m_store);
        if (checked.refusal) throw std::runtime_error("refused: " + *checked.refusal);
        if (numbered && record.text("number").empty()) record.values.set("number", m_store.nextNumber(table));
        m_store.put(record);
        return record;
    }

private:
    RecordStore& m_store;
};

// A store of the staff declaration on a fixed day, with short ways to add the four kinds of
// record. Every helper stores the record and returns a copy of it.
class StaffStore : public ::testing::Test {
protected:
    FixedDayClock clock{Date{2025, 3, 12}}; // a Wednesday
    RecordStore store{staff::app(), clock};

    Record add(const std::string& table, RecordMap values) { return store.insert(table, std::move(values), false); }

    // An active employee on shift 09:00 with 10 minutes' grace unless `extra` says otherwise.
    Record employee(const std::string& name, RecordMap extra = {}) {
        RecordMap v;
        v.set("name", name);
        v.set("status", std::string("Active"));
        v.set("shift", std::string("09:00"));
        v.set("grace", std::int64_t{10});
        v.merge(extra);
        return store.insert("employees", std::move(v), true);
    }

    Record day(const Record& emp, const std::string& date, const std::string& status, RecordMap extra = {}) {
        RecordMap v;
        v.set("employee", emp.id);
        v.set("date", date);
        v.set("status", status);
        v.merge(extra);
        return add("attendance", std::move(v));
    }

    Record leave(const Record& emp, const std::string& from, const std::string& to, const std::string& status,
                 const std::string& type = "Annual") {
        RecordMap v;
        v.set("employee", emp.id);
        v.set("type", type);
        v.set("from", from);
        v.set("to", to);
        v.set("status", status);
        return add("leaves", std::move(v));
    }

    Record advance(const Record& emp, const std::string& date, Value amount) {
        RecordMap v;
        v.set("employee", emp.id);
        v.set("date", date);
        v.set("amount", std::move(amount));
        return add("advances", std::move(v));
    }

    // The stored record, as it is now.
    const Record& stored(const Record& r) const {
        const Record* found = store.find(r.table, r.id);
        if (!found) throw std::runtime_error("record not stored");
        return *found;
    }
};

inline Value text(const char* s) {
    return std::string(s);
}

} // namespace tallivant::test
