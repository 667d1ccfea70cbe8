#pragma once

#include "text.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tallivant {

// One JSON scalar as stored in a record. Integers and doubles stay distinct so that a file's
// `14` is written back as `14` and `14.0` as `14.0`.
using Value = std::variant<std::monostate, bool, std::int64_t, double, std::string>;

inline bool isNone(const Value& v) {
    return std::holds_alternative<std::monostate>(v);
}
inline bool isNumber(const Value& v) {
    return std::holds_alternative<std::int64_t>(v) || std::holds_alternative<double>(v);
}

// The text form of a value: none gives "", numbers their shortest decimal form (a whole double
// keeps its ".0"), booleans "true"/"false".
std::string valueText(const Value& v);

// A value read as a number the way the rules read amounts: a stored number unchanged, a text that
// is a plain decimal number (after trimming), anything else 0.
double readNumber(const Value& v);

// Reads a plain decimal number (optional sign, digits with an optional point, optional exponent),
// ignoring surrounding white space. No thousands separators, no words.
bool readPlainNumber(std::string_view text, double& out);

// An insertion-ordered map with a handful of entries: a record's values, the settings, the
// counters. Lookups are linear, which beats hashing at this size and keeps the order for free.
template <typename V> class OrderedMap {
public:
    using Entry = std::pair<std::string, V>;

    const V* find(std::string_view key) const {
        for (const auto& e : m_entries)
            if (e.first == key) return &e.second;
        return nullptr;
    }
    V* find(std::string_view key) {
        for (auto& e : m_entries)
            if (e.first == key) return &e.second;
        return nullptr;
    }
    bool contains(std::string_view key) const { return find(key) != nullptr; }

    // Replaces the value in place, or appends a new entry at the end.
    void set(std::string_view key, V value) {
        if (V* existing = find(key)) {
            *existing = std::move(value);
            return;
        }
        m_entries.emplace_back(std::string(key), std::move(value));
    }
    bool erase(std::string_view key) {
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->first == key) {
                m_entries.erase(it);
                return true;
            }
        }
        return false;
    }
    // Copies every entry of `other` over this map (existing keys keep their place).
    void merge(const OrderedMap& other) {
        for (const auto& e : other.m_entries)
            set(e.first, e.second);
    }

    void reserve(std::size_t n) { m_entries.reserve(n); }
    void appendUnchecked(std::string key, V value) { m_entries.emplace_back(std::move(key), std::move(value)); }
    std::size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    void clear() { m_entries.clear(); }
    auto begin() const { return m_entries.begin(); }
    auto end() const { return m_entries.end(); }
    auto begin() { return m_entries.begin(); }
    auto end() { return m_entries.end(); }
    bool operator==(const OrderedMap&) const = default;

private:
    std::vector<Entry> m_entries;
};

using RecordMap = OrderedMap<Value>;

// The value under `key`, or none.
inline const Value& entry(const RecordMap& map, std::string_view key) {
    static const Value kNone;
    const Value* v = map.find(key);
    return v ? *v : kNone;
}
inline std::string entryText(const RecordMap& map, std::string_view key) {
    return valueText(entry(map, key));
}

struct Record {
    std::string table;
    std::string id;
    RecordMap values;

    const Value& get(std::string_view key) const { return entry(values, key); }
    std::string text(std::string_view key) const { return valueText(get(key)); }
    double number(std::string_view key) const { return readNumber(get(key)); }
    bool operator==(const Record&) const = default;
};

} // namespace tallivant
