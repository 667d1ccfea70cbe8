// Our JSON reader and writer against nlohmann/json on random documents.
#include "core/json.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <random>

namespace tallivant {
namespace {

using Ordered = nlohmann::ordered_json;

// Makes random documents that both libraries can write. The whole sequence follows from the seed,
// so a failing run can be repeated, and adding a draw anywhere changes the documents after it.
class DocumentMaker {
public:
    explicit DocumentMaker(std::uint64_t seed)
        : m_random(seed) {}

    Ordered document() { return value(0); }

private:
    std::mt19937_64 m_random;

    // Gives 0 to n - 1; n must be above zero, since this is a remainder.
    int pick(int n) { return static_cast<int>(m_random() % static_cast<std::uint64_t>(n)); }

    // Encodes whatever it is given, surrogates included, so callers have to keep those out. For
    // example 0x20AC gives E2 82 AC.
    void appendUtf8(std::string& s, char32_t cp) {
        if (cp < 0x80) {
            s += static_cast<char>(cp);
        } else if (cp < 0x800) {
            s += static_cast<char>(0xC0 | (cp >> 6));
            s += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            s += static_cast<char>(0xE0 | (cp >> 12));
            s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            s += static_cast<char>(0xF0 | (cp >> 18));
            s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    std::string text() {
        std::string s;
        int n = pick(12);
        for (int i = 0; i < n; ++i) {
            switch (pick(6)) {
            case 0:
                appendUtf8(s, static_cast<char32_t>(pick(0x20)));
                break; // control characters
            case 1:
                s += "\"\\/"[pick(3)];
                break; // characters to escape
            case 2:
                appendUtf8(s, static_cast<char32_t>(0x80 + pick(0x780)));
                break; // two bytes
            case 3: {
                char32_t cp = static_cast<char32_t>(0x800 + pick(0x10000 - 0x800));
                // Surrogates have no valid UTF-8 form, and dump() throws on text that is not valid
                // UTF-8, so they are swapped for the euro sign.
                if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0x20AC;
                appendUtf8(s, cp); // three bytes
                break;
            }
            case 4:
                appendUtf8(s, static_cast<char32_t>(0x10000 + pick(0x100000)));
                break; // four bytes
            default:
                s += static_cast<char>(0x20 + pick(0x5F));
                break; // ASCII incl. DEL
            }
        }
        return s;
    }

    // A double with a fractional part, written with few digits, in the range where both writers
    // choose the plain decimal layout.
    double fraction() {
        double d;
        // Draws again while the result is whole, as 500 / 10.0 would be, or nearer to zero than
        // 0.001. The numerator stays within a thousand million either way, so the quotient is at
        // most 1e8 in size and fits the cast to a 64-bit integer.
        do {
            static const double kScale[] = {10.0, 100.0, 1000.0, 1e4, 1e6};
            d = static_cast<double>(static_cast<std::int64_t>(m_random() % 2000000000) - 1000000000) / kScale[pick(5)];
        } while (d == static_cast<double>(static_cast<std::int64_t>(d)) || std::fabs(d) < 1e-3);
        return d;
    }

    Ordered value(int depth) {
        // Kinds 5 and 6 are the array and the object; from depth 4 on they are not drawn, so the
        // recursion ends with at most four containers inside one another.
        int kind = depth >= 4 ? pick(5) : pick(7);
        switch (kind) {
        case 0:
            return nullptr;
        case 1:
            return pick(2) == 0;
        case 2: {
            std::int64_t i = static_cast<std::int64_t>(m_random());
            // Half the integers are cut to five digits, since small values would hardly turn up
            // among full 64-bit draws.
            if (pick(2) == 0) i %= 100000;
            return i;
        }
        case 3:
            return fraction();
        case 4:
            return text();
        case 5: {
            Ordered array = Ordered::array();
            for (int n = pick(5); n > 0; --n)
                array.push_back(value(depth + 1));
            return array;
        }
        default: {
            Ordered object = Ordered::object();
            for (int n = pick(6); n > 0; --n) {
                std::string key = text();
                // text() is empty at least one time in twelve, so keys do repeat. A repeat is
                // dropped without drawing a value, and the object ends up with fewer members than
                // the loop has rounds.
                if (!object.contains(key)) object[key] = value(depth + 1);
            }
            return object;
        }
        }
    }
};

TEST(JsonDifferential, OurReadThenWriteMatchesNlohmann) {
    DocumentMaker maker(20240611);
    for (int i = 0; i < 3000; ++i) {
        const Ordered doc = maker.document();
        // Feed both readers the same text, spelled three ways: compact, indented, and with every
        // non-ASCII character escaped (surrogate pairs included).
        const std::string inputs[] = {doc.dump(), doc.dump(2), doc.dump(-1, ' ', true)};
        for (const std::string& input : inputs) {
            // Ordered keeps members in the order read, as our writer does, so the two compact
            // texts can be compared as they stand.
            const std::string expected = Ordered::parse(input).dump();
            auto ours = parseJson(input);
            ASSERT_TRUE(ours) << input;
            ASSERT_EQ(encodeJson(*ours), expected) << input;
        }
    }
}

TEST(JsonDifferential, WhatNlohmannRefusesWeRefuse) {
    // Mutate valid documents one byte at a time; both readers must agree on accepting.
    DocumentMaker maker(99);
    std::mt19937 random(5);
    const char replacements[] = {'{', '}', '[', ']', ',', ':', '"', '\\', '0', '-', '.', 'e', ' ', 'x', '\x01'};
    int refused = 0;
    for (int i = 0; i < 3000; ++i) {
        std::string text = maker.document().dump();
        // A dump is at least one character long, so the remainder is defined. The changed byte may
        // fall inside a multi-byte character or an escape, not just on the structure.
        text[random() % text.size()] = replacements[random() % sizeof replacements];
        bool theirs = Ordered::accept(text);
        bool ours = parseJson(text).has_value();
        if (!theirs) ++refused;
        // A lone surrogate escape is replaced by us and refused by nlohmann; the mutation cannot
        // create one, so there is no exception to make.
        ASSERT_EQ(ours, theirs) << text;
    }
    // Guards against a run in which the mutations hardly broke anything and the comparison proved
    // little.
    EXPECT_GT(refused, 500);
}

// Takes a streamed document apart as a restore would: objects member by member, tables as
// records, the rest as trees; gives what it rebuilt, or "<refused>".
std::string streamedBack(std::string_view text) {
    using Kind = JsonValueReader::Kind;
    // A std::function because the lambda calls itself for nested objects; a plain `auto` could not
    // be named inside its own body.
    std::function<bool(Json::Object&, std::string_view, JsonValueReader&)> take =
        [&](Json::Object& into, std::string_view key, JsonValueReader& value) {
            Json taken;
            if (value.kind() == Kind::object) {
                Json::Object& inner = taken.data.emplace<Json::Object>();
                if (!value.members([&](std::string_view k, JsonValueReader& v) { return take(inner, k, v); }))
                    return false;
            } else {
                std::optional<Json> tree = value.value();
                if (!tree) return false;
                taken = std::move(*tree);
            }
            // `inner` points into `taken`, so this move has to wait until its members have been
            // read.
            into.emplace_back(std::string(key), std::move(taken));
            return true;
        };
    Json::Object top;
    if (!streamObject(text, [&](std::string_view key, JsonValueReader& value) { return take(top, key, value); }))
        return "<refused>";
    return encodeJson(Json{std::move(top)});
}

TEST(JsonDifferential, StreamingAgreesWithTheTreeReader) {
    DocumentMaker maker(31337);
    std::mt19937 random(17);
    const char replacements[] = {'{', '}', '[', ']', ',', ':', '"', '\\', '0', '-', '.', 'e', ' ', 'x', '\x01'};
    int refused = 0;
    for (int i = 0; i < 3000; ++i) {
        Ordered doc = Ordered::object();
        // streamObject takes objects, so the random documents are wrapped as members of one; up to
        // three, and none gives {}.
        for (int n = static_cast<int>(random() % 4); n > 0; --n)
            doc["m" + std::to_string(n)] = maker.document();
        std::string text = doc.dump(i % 3 == 0 ? 1 : -1);
        // Every other text is damaged; the rest must come through whole.
        if (i % 2 == 0) text[random() % text.size()] = replacements[random() % sizeof replacements];
        auto tree = parseJson(text);
        const std::string expected = tree && tree->isObject() ? encodeJson(*tree) : "<refused>";
        if (expected == "<refused>") ++refused;
        ASSERT_EQ(streamedBack(text), expected) << text;
        // The callback leaves the values unread, so the stream has to check them itself while
        // stepping over them.
        ASSERT_EQ(streamObject(text, [](std::string_view, JsonValueReader&) { return true; }), expected != "<refused>")
            << text;
    }
    EXPECT_GT(refused, 500);
}

} // namespace
} // namespace tallivant
