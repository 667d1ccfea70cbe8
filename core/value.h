#pragma once

#include "text.h"

#include <cstddef>
#include <cstdint>
#include <memory>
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
//
// The keys live in a list that maps with the same keys share: the records of one table mostly
// have the same few field names, so a loaded record holds only its values. A shared list is never
// changed; a map that needs another key gets a list of its own first.
template <typename V> class OrderedMap {
public:
    using Keys = std::vector<std::string>;

    OrderedMap() = default;
    // A map over a key list (which must not repeat a key) with one value per key. The list may be
    // handed to many maps; none of them changes it while it is shared.
    OrderedMap(std::shared_ptr<Keys> keys, std::vector<V> values)
        : m_keys(std::move(keys))
        , m_values(std::move(values)) {}

    template <typename Map, typename Ref> class Iter {
    public:
        struct Entry {
            const std::string& first;
            Ref second;
        };
        struct Arrow {
            Entry entry;
            const Entry* operator->() const { return &entry; }
        };
        using value_type = Entry;
        using difference_type = std::ptrdiff_t;

        Iter(Map* map, std::size_t i)
            : m_map(map)
            , m_i(i) {}
        Entry operator*() const { return Entry{(*m_map->m_keys)[m_i], m_map->m_values[m_i]}; }
        Arrow operator->() const { return Arrow{**this}; }
        Iter& operator++() {
            ++m_i;
            return *this;
        }
        bool operator==(const Iter& o) const { return m_i == o.m_i; }

    private:
        Map* m_map;
        std::size_t m_i;
    };
    using iterator = Iter<OrderedMap, V&>;
    using const_iterator = Iter<const OrderedMap, const V&>;

    const V* find(std::string_view key) const {
        const std::size_t i = indexOf(key);
        return i < m_values.size() ? &m_values[i] : nullptr;
    }
    V* find(std::string_view key) {
        const std::size_t i = indexOf(key);
        return i < m_values.size() ? &m_values[i] : nullptr;
    }
    bool contains(std::string_view key) const { return find(key) != nullptr; }

    // Replaces the value in place, or appends a new entry at the end.
    void set(std::string_view key, V value) {
        if (V* existing = find(key)) {
            *existing = std::move(value);
            return;
        }
        ownKeys().emplace_back(key);
        m_values.push_back(std::move(value));
    }
    bool erase(std::string_view key) {
        const std::size_t i = indexOf(key);
        if (i >= m_values.size()) return false;
        Keys& keys = ownKeys();
        keys.erase(keys.begin() + static_cast<std::ptrdiff_t>(i));
        m_values.erase(m_values.begin() + static_cast<std::ptrdiff_t>(i));
        return true;
    }
    // Copies every entry of `other` over this map (existing keys keep their place).
    void merge(const OrderedMap& other) {
        for (std::size_t i = 0; i < other.m_values.size(); ++i)
            set((*other.m_keys)[i], other.m_values[i]);
    }

    void reserve(std::size_t n) {
        ownKeys().reserve(n);
        m_values.reserve(n);
    }
    std::size_t size() const { return m_values.size(); }
    bool empty() const { return m_values.empty(); }
    // Identifies the key list, which maps with the same keys may share; null while empty. It stays
    // the same as long as neither this map's keys nor the sharing maps change.
    const Keys* keyList() const { return m_keys.get(); }
    void clear() {
        m_keys.reset();
        m_values.clear();
    }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, m_values.size()); }
    iterator begin() { return iterator(this, 0); }
    iterator end() { return iterator(this, m_values.size()); }
    bool operator==(const OrderedMap& o) const {
        if (m_values.size() != o.m_values.size()) return false;
        if (m_keys != o.m_keys)
            for (std::size_t i = 0; i < m_values.size(); ++i)
                if ((*m_keys)[i] != (*o.m_keys)[i]) return false;
        return m_values == o.m_values;
    }

private:
    std::shared_ptr<Keys> m_keys; // null while empty
    std::vector<V> m_values;

    std::size_t indexOf(std::string_view key) const {
        if (!m_keys) return m_values.size();
        const Keys& keys = *m_keys;
        for (std::size_t i = 0; i < m_values.size(); ++i)
            if (keys[i] == key) return i;
        return m_values.size();
    }
    // The key list, made this map's own before it changes.
    Keys& ownKeys() {
        if (!m_keys || m_keys.use_count() > 1)
            m_keys = m_keys ? std::make_shared<Keys>(*m_keys) : std::make_shared<Keys>();
        return *m_keys;
    }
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
