#pragma once

#include "core/record_store.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace tallivant::test {

// A record's values written inline: values({{"name", std::string("Asha")}, {"salary", 5.0}}).
inline RecordMap values(std::initializer_list<std::pair<const char*, Value>> entries) {
    RecordMap m;
    for (const auto& [k, v] : entries)
        m.set(k, v);
    return m;
}

// The ids of a table in store order.
inline std::vector<std::string> ids(const RecordTable& table) {
    std::vector<std::string> out;
    for (const Record& r : table)
        out.push_back(r.id);
    return out;
}

} // namespace tallivant::test
