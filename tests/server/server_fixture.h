/*
 * Builds push items as JSON text, reads fields back out of parsed answers and picks the database
 * for a test. The readers turn a missing or mistyped field into a plain value instead of throwing,
 * so tests can compare results directly; only integerAt also records a failure.
 */
#pragma once

#include "core/json.h"
#include "server/accounts.h"
#include "server/protocol.h"
#include "server/sync_store.h"
#include "support/temp_dir.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace tallivant::server::test {

// "sqlite" for a fresh file, "postgres" for the database TALLIVANT_TEST_PG names.
inline std::string testDatabase(const std::string& kind, const tallivant::test::TempDir& dir) {
    if (kind == "sqlite") return dir.file("sync.db");
    const char* pg = std::getenv("TALLIVANT_TEST_PG");
    // A variable set to nothing counts as unset; the empty result tells the caller to skip.
    return pg && *pg ? pg : "";
}

inline std::string storeName(const ::testing::TestParamInfo<std::string>& store) {
    return store.param;
}

inline const char* const kNoPostgres =
    "PostgreSQL cases skipped: set TALLIVANT_TEST_PG=postgresql://... to a database they may write to.";

// `count` items with tags "t<first>"..., each with revision `rev` and a blob naming tag and revision.
inline std::string itemsJson(int first, int count, std::int64_t rev) {
    // itemsJson(5, 1, 2) gives one item with tag "t5", revision 2 and blob "b5@2"; a count of 0
    // gives "[]".
    std::string out = "[";
    for (int i = first; i < first + count; ++i) {
        if (i > first) out += ',';
        out += "{\"k\":\"t" + std::to_string(i) + "\",\"rev\":" + std::to_string(rev) + ",\"del\":false,\"blob\":\"b" +
               std::to_string(i) + "@" + std::to_string(rev) + "\"}";
    }
    return out + "]";
}

inline std::int64_t integerAt(const Json& json, std::string_view key) {
    const Json* m = json.member(key);
    if (!m || !std::holds_alternative<std::int64_t>(m->data)) {
        ADD_FAILURE() << "no integer " << key << " in " << encodeJson(json);
        return -1;
    }
    return std::get<std::int64_t>(m->data);
}

inline std::string textAt(const Json& json, std::string_view key) {
    const Json* m = json.member(key);
    return m && m->isString() ? std::get<std::string>(m->data) : "<none>";
}

inline bool flagAt(const Json& json, std::string_view key) {
    const Json* m = json.member(key);
    // False also stands for a missing or non-boolean field.
    return m && std::holds_alternative<bool>(m->data) && std::get<bool>(m->data);
}

// Takes both list shapes: bare tags as in "accepted", and objects whose "k" is the tag as in
// "items".
inline std::vector<std::string> tagsOf(const Json& list) {
    std::vector<std::string> out;
    if (list.isArray())
        for (const Json& j : list.array())
            out.push_back(j.isString() ? std::get<std::string>(j.data) : textAt(j, "k"));
    return out;
}

} // namespace tallivant::server::test
