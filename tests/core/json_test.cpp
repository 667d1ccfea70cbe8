#include "core/json.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <stdexcept>

namespace tallivant {
namespace {

std::string reencode(std::string_view text) {
    auto json = parseJson(text);
    return json ? encodeJson(*json) : std::string("<refused>");
}

// Stored forms must come back byte for byte: a file read and written unchanged stays the same file.
TEST(JsonRoundTrip, StoredFormsComeBackByteForByte) {
    const char* const stored[] = {
        R"([{"id":"lx2k9f3a0","name":"Asha Perera","number":"EMP-0001","salary":15000,"otrate":150.0,"grace":10}])",
        R"({"zeta":1,"alpha":2,"mid":{"b":[],"a":{}}})",
        R"({"neg":-0.0,"big":1e+21,"small":1.5e-7,"tiny":0.000001,"huge":1.7976931348623157e+308,"min":5e-324})",
        R"({"x":0.1,"y":-2.5,"z":100000000000000000000.0,"w":123456.789,"i":-9223372036854775808,"j":9223372036854775807})",
        R"([true,false,null,"",0,-1,[[]],{"":""}])",
        "{\"ctl\":\"\\u0000\\u0001\\u001f\x7f\\b\\f\\n\\r\\t\\\"\\\\/\"}",
        "{\"name\":\"Zo\xC3\xAB \xD9\x85\xD9\x84\xD8\xAE\xD8\xB5 \xF0\x9F\x98\x80 \xE2\x82\xAC\"}",
    };
    for (const char* text : stored)
        EXPECT_EQ(reencode(text), text);
}

TEST(JsonRoundTrip, OtherSpellingsAreWrittenInTheOneStoredForm) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {" { \"a\" :\t1 ,\n\"b\" : [ 1 , 2 ] }\r\n", R"({"a":1,"b":[1,2]})"},
        {R"("\u0041\/\u00e9")", "\"A/\xC3\xA9\""},
        {R"("\u001F\u001f\u0008\u000A")", R"("\u001f\u001f\b\n")"},
        {R"("\ud83d\ude00")", "\"\xF0\x9F\x98\x80\""},
        {R"("\uD83D\uDE00")", "\"\xF0\x9F\x98\x80\""},
        {R"("\ud800")", "\"\xEF\xBF\xBD\""},
        {R"("\udc00x")", "\"\xEF\xBF\xBDx\""},
        {R"("\ud800\u0041")", "\"\xEF\xBF\xBD"
                              "A\""},
        {"1E2", "100.0"},
        {"1e-7", "1e-7"},
        {"0.0000015", "0.0000015"},
        {"1.50", "1.5"},
        {"-0", "0"},
        {"2.0e0", "2.0"},
        {"1e21", "1e+21"},
        {"123e18", "123000000000000000000.0"},
        {"1e-400", "0.0"},
        {"-1e-400", "-0.0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reencode(c.in), c.out) << c.in;
}

TEST(JsonRoundTrip, IntegersStayIntegersAndDoublesStayDoubles) {
    auto json = parseJson(R"({"a":14,"b":14.0,"c":-3,"d":1e2})");
    ASSERT_TRUE(json);
    RecordMap map = toRecordMap(std::move(json->object()));
    EXPECT_EQ(entry(map, "a"), Value(std::int64_t{14}));
    EXPECT_EQ(entry(map, "b"), Value(14.0));
    EXPECT_EQ(entry(map, "c"), Value(std::int64_t{-3}));
    EXPECT_EQ(entry(map, "d"), Value(100.0));
    EXPECT_EQ(encodeObject(map), R"({"a":14,"b":14.0,"c":-3,"d":100.0})");
}

TEST(JsonRoundTrip, RecordObjectIsIdFirstThenValuesInTheirOrder) {
    RecordMap values;
    values.set("name", std::string("Asha"));
    values.set("salary", 15000.0);
    values.set("active", true);
    values.set("note", Value{});
    std::string out;
    appendRecordObject(out, "k0a1", values);
    EXPECT_EQ(out, R"({"id":"k0a1","name":"Asha","salary":15000.0,"active":true,"note":null})");

    values.set("inf", HUGE_VAL);
    values.set("nan", std::nan(""));
    EXPECT_EQ(encodeObject(values),
              R"({"name":"Asha","salary":15000.0,"active":true,"note":null,"inf":null,"nan":null})");
}

TEST(JsonRoundTrip, NestedValuesInARecordKeepTheirJsonText) {
    auto json = parseJson(R"({"tags":["a",1],"extra":{"k":2.0}})");
    ASSERT_TRUE(json);
    RecordMap map = toRecordMap(std::move(json->object()));
    EXPECT_EQ(entry(map, "tags"), Value(std::string(R"(["a",1])")));
    EXPECT_EQ(entry(map, "extra"), Value(std::string(R"({"k":2.0})")));
}

TEST(JsonWriting, EscapesAreFoundAtEveryPositionOfAPlainRun) {
    // The writer skips plain ASCII eight bytes at a time; a character to escape or a multi-byte one
    // must be seen wherever it falls within such a block.
    struct Case {
        std::string raw;
        std::string written;
    };
    const Case cases[] = {
        {"\"", "\\\""},
        {"\\", "\\\\"},
        {std::string(1, '\0'), "\\u0000"},
        {"\x1f", "\\u001f"},
        {"\n", "\\n"},
        {"\x7f", "\x7f"},
        {" ", " "},
        {"!", "!"},
        {"\xC3\xA9", "\xC3\xA9"},
        {"#", "#"},
        {"[", "["},
        {"]", "]"},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
        for (std::size_t at = 0; at <= 17; ++at) {
            const std::string before(at, 'a');
            const std::string after(17 - at, 'z');
            std::string out = "prefix";
            appendJsonString(out, before + c.raw + after);
            EXPECT_EQ(out, "prefix\"" + before + c.written + after + "\"") << testing::PrintToString(c.raw) << at;
        }
    }
}

TEST(JsonWriting, TextThatIsNotUtf8IsRefusedAndNothingIsWritten) {
    const std::string bad[] = {
        "\xFF",
        "\xC0\xAF",
        "\xED\xA0\x80", // never valid, overlong, an encoded surrogate
        "\xF4\x90\x80\x80",
        "\xE2\x82",
        "\x80", // above U+10FFFF, cut short, lone continuation
    };
    auto refused = [](const std::function<void()>& write) {
        try {
            write();
        } catch (const std::invalid_argument& e) {
            return std::string(e.what()) == "text that is not valid UTF-8";
        }
        return false;
    };
    for (const std::string& b : bad) {
        SCOPED_TRACE(testing::PrintToString(b));
        for (std::size_t at : {0, 3, 8, 15}) {
            const std::string text = std::string(at, 'a') + b + "\"tail text";
            std::string out = "kept";
            EXPECT_TRUE(refused([&] { appendJsonString(out, text); }));
            EXPECT_EQ(out, "kept");
        }
        RecordMap values;
        values.set("name", std::string("ok"));
        values.set("note", "a" + b);
        std::string out = "[";
        EXPECT_TRUE(refused([&] { appendRecordObject(out, "k1", values); }));
        EXPECT_EQ(out, "[");
        EXPECT_TRUE(refused([&] { appendRecordObject(out, "k" + b, RecordMap{}); }));
        EXPECT_TRUE(refused([&] { encodeObject(values); }));
        RecordMap badKey;
        badKey.set("ok", std::int64_t{1});
        badKey.set(b, std::int64_t{2});
        EXPECT_TRUE(refused([&] { encodeObject(badKey); }));
        Json tree;
        tree.data = Json::Object{{"list", Json{Json::Array{Json{std::string("fine")}, Json{b}}}}};
        out = "x";
        EXPECT_TRUE(refused([&] { appendJson(out, tree); }));
        EXPECT_EQ(out, "x");
        tree.data = Json::Object{{b, Json{}}};
        EXPECT_TRUE(refused([&] { encodeJson(tree); }));
    }
}

TEST(JsonParsing, InvalidDocumentsAreRefused) {
    const char* const invalid[] = {
        "",
        " ",
        "{",
        "}",
        "[1,]",
        "{\"a\":1,}",
        "[1 2]",
        "{\"a\" 1}",
        "{a:1}",
        "{'a':1}",
        "01",
        "-01",
        "1.",
        ".5",
        "-",
        "+1",
        "1e",
        "1e+",
        "0x10",
        "tru",
        "nul",
        "True",
        "NaN",
        "Infinity",
        "-Infinity",
        "1e400",
        "-1e400",
        "\"abc",
        "\"a\\x\"",
        "\"\\u12G4\"",
        "\"\\u12\"",
        "\"\t\"",
        "\"\n\"",
        "[1] x",
        "{} {}",
        "[1]]",
        "\"\\ud800\\uZZZZ\"",
        "//c\n1",
        "1 /*c*/",
    };
    for (const char* text : invalid)
        EXPECT_FALSE(parseJson(text)) << '"' << text << '"';
    EXPECT_FALSE(parseJson(std::string_view("[1]\0", 4)));
}

TEST(JsonParsing, InvalidUtf8InStringsIsRefused) {
    const char* const invalid[] = {
        "\"\xFF\"",             // never valid
        "\"\xC0\xAF\"",         // overlong "/"
        "\"\xE0\x80\xAF\"",     // overlong
        "\"\xED\xA0\x80\"",     // encoded surrogate
        "\"\xF4\x90\x80\x80\"", // above U+10FFFF
        "\"\xE2\x82\"",         // cut short
        "\"\x80\"",             // lone continuation
        "\"\xF8\x88\x80\x80\x80\"",
        "{\"\xC3\x28\":1}", // in a member name
    };
    for (const char* text : invalid)
        EXPECT_FALSE(parseJson(text)) << text;
    EXPECT_TRUE(parseJson("\"\xF4\x8F\xBF\xBF\"")); // U+10FFFF is the last valid one
    EXPECT_TRUE(parseJson("\"\xEE\x80\x80\""));     // U+E000 just after the surrogates
}

TEST(JsonParsing, NestingUpTo512LevelsIsAccepted) {
    auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_TRUE(parseJson(nested(512)));
    EXPECT_FALSE(parseJson(nested(513)));
    EXPECT_FALSE(parseJson(std::string(100000, '['))); // no stack overflow on hostile input
    std::string objects;
    for (int i = 0; i < 513; ++i)
        objects += "{\"a\":";
    objects += "1" + std::string(513, '}');
    EXPECT_FALSE(parseJson(objects));
}

TEST(FormatDouble, LaysOutLikeEcmaScriptWithWholeValuesKeepingPointZero) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {15000.0, "15000.0"},
        {-0.0, "-0.0"},
        {0.0, "0.0"},
        {1e21, "1e+21"},
        {1e20, "100000000000000000000.0"},
        {1.5e-7, "1.5e-7"},
        {1e-6, "0.000001"},
        {1e-7, "1e-7"},
        {0.1, "0.1"},
        {-2.5, "-2.5"},
        {123.456, "123.456"},
        {1.25e22, "1.25e+22"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {0.30000000000000004, "0.30000000000000004"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatDouble(c.value), c.text);
}

TEST(FormatDouble, ReadsBackToTheSameDouble) {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> plain(-1e7, 1e7);
    for (int i = 0; i < 40000; ++i) {
        double d;
        if (i % 2 == 0) {
            std::uint64_t bits = random();
            std::memcpy(&d, &bits, sizeof d);
            if (!std::isfinite(d)) continue;
        } else {
            d = plain(random);
        }
        const std::string text = formatDouble(d);
        double back = std::strtod(text.c_str(), nullptr);
        ASSERT_EQ(std::memcmp(&back, &d, sizeof d), 0) << text;
        ASSERT_EQ(reencode(text), text);
    }
}

} // namespace
} // namespace tallivant
