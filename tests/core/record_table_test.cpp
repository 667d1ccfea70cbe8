// The store's table index against a plain model, and the streaming table reader against the
// document parser, on random operations and documents.
#include "core/json.h"
#include "core/record_store.h"
#include "support/ledger_app.h"

#include <gtest/gtest.h>
#include <random>

namespace tallivant {
namespace {

TEST(RecordTableIndex, AgreesWithAPlainModelThroughPutsReplacesAndRemovals) {
    RecordStore store(test::ledgerApp());
    std::vector<std::pair<std::string, int>> model; // insertion order, as the table must keep it
    // The fixed seed makes a failure repeat. With 700 ids over 20000 steps, ids are replaced,
    // removed and put back many times.
    std::mt19937 rng(7);
    for (int step = 0; step < 20000; ++step) {
        std::string id = "r" + std::to_string(rng() % 700);
        auto it = std::find_if(model.begin(), model.end(), [&](auto& e) { return e.first == id; });
        if (rng() % 3 == 0) {
            store.remove("items", id);
            if (it != model.end()) model.erase(it);
        } else {
            RecordMap v;
            v.set("n", std::int64_t{step});
            store.put(Record{"items", id, v});
            if (it != model.end())
                it->second = step;
            else
                model.emplace_back(id, step);
        }
        // A full comparison is costly, so it runs at step 0, at each multiple of 997 and once more
        // after the last step.
        if (step % 997 == 0 || step == 19999) {
            const RecordTable& table = store.table("items");
            // The sizes must agree first, since the loop below indexes model by the table's
            // length.
            ASSERT_EQ(table.size(), model.size());
            std::size_t i = 0;
            for (const Record& r : table) {
                ASSERT_EQ(r.id, model[i].first) << "order differs at " << i;
                ASSERT_EQ(std::get<std::int64_t>(r.get("n")), model[i].second);
                ++i;
            }
            // Asks for removed ids too: a stale index entry would show up here and not in the walk
            // above.
            for (int k = 0; k < 700; ++k) {
                std::string probe = "r" + std::to_string(k);
                bool inModel = std::any_of(model.begin(), model.end(), [&](auto& e) { return e.first == probe; });
                ASSERT_EQ(table.find(probe) != nullptr, inModel) << probe;
            }
        }
    }
}

// An id in the random documents may be of any JSON kind, so ids are compared as JSON text.
std::string encodeJsonValue(const Value& v) {
    std::string out;
    appendJson(out, v);
    return out;
}

// Case 5 and the default give an array and an object, so members can be nested. The accented
// letter is written as an escape, which the reader has to decode.
std::string randomScalar(std::mt19937& rng) {
    switch (rng() % 7) {
    case 0:
        return "null";
    case 1:
        return rng() % 2 ? "true" : "false";
    case 2:
        return std::to_string(static_cast<int>(rng() % 2000) - 1000);
    case 3:
        return std::to_string(rng() % 1000) + ".5";
    case 4:
        return "\"t\\u00e9xt " + std::to_string(rng() % 50) + "\"";
    case 5:
        return "[1,{\"a\":[]}]";
    default:
        return "{\"x\":1.0}";
    }
}

TEST(RecordArrayReader, GivesWhatTheDocumentParserGives) {
    std::mt19937 rng(11);
    for (int doc = 0; doc < 300; ++doc) {
        std::string text = " [";
        int elements = static_cast<int>(rng() % 6);
        for (int e = 0; e < elements; ++e) {
            if (e) text += " , ";
            if (rng() % 5 == 0) {
                text += randomScalar(rng); // not an object: skipped
                continue;
            }
            text += "{";
            // Up to four members are drawn from four keys, so a key, id included, can occur twice
            // in one object.
            int members = static_cast<int>(rng() % 5);
            for (int m = 0; m < members; ++m) {
                if (m) text += ",";
                static const char* const kKeys[] = {"id", "a", "b", "c"};
                text += std::string("\"") + kKeys[rng() % 4] + "\" : " + randomScalar(rng);
            }
            text += "}";
        }
        text += "] ";
        // The stray bracket may land inside a string and leave the text valid, so failure is not
        // assumed: the document parser decides.
        if (rng() % 10 == 0) text.insert(rng() % text.size(), 1, '}'); // sometimes broken

        std::vector<std::pair<std::string, RecordMap>> streamed;
        // id is a null pointer when the object has no such member, which is kept apart from an id
        // whose JSON value is null.
        bool ok = parseRecordArray(text, [&](Value* id, RecordMap&& values) {
            streamed.emplace_back(id ? encodeJsonValue(*id) : "<none>", std::move(values));
        });
        auto parsed = parseJson(text);
        ASSERT_EQ(ok, parsed && parsed->isArray()) << text;
        // When both refuse the text, anything already streamed is not compared.
        if (!ok) continue;
        std::vector<std::pair<std::string, RecordMap>> expected;
        for (const Json& element : parsed->array()) {
            if (!element.isObject()) continue;
            std::string id = "<none>";
            RecordMap values;
            for (const auto& [key, value] : element.object()) {
                // The streaming reader hands over id apart from the values, so the expected side
                // takes it out too.
                if (key == "id")
                    id = encodeJsonValue(toValue(value));
                else
                    values.set(key, toValue(value));
            }
            expected.emplace_back(id, values);
        }
        ASSERT_EQ(streamed, expected) << text;
    }
}

} // namespace
} // namespace tallivant
