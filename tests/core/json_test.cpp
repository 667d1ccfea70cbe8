/*
 * Pins down which JSON texts are accepted and the exact bytes written back. Three ways of reading
 * are in play: parseJson builds a tree, parseRecordArray and RecordArrayReader hand over records
 * one by one, and streamObject gives the members of an object to a callback. Reading in pieces is
 * held against reading whole, and streaming against the tree. On the writing side a value has one
 * stored spelling, and text that is not valid UTF-8 must leave the output string as it was. Small
 * helpers turn results into strings, so that one comparison covers verdict and content.
 */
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

// Reads and writes back in one go. "<refused>" is not itself JSON, so it cannot be mistaken for a
// written document.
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
    // A whole number with an exponent is a double, so "1E2" is written as 100.0. "-0" has neither
    // point nor exponent and is an integer, which has no negative zero; "-1e-400" is a double that
    // underflows and keeps its sign. An escaped surrogate without its partner becomes U+FFFD, the
    // bytes EF BF BD, and what follows it is kept. One expected text is split in two because the A
    // would otherwise be read as part of the escape \xBD.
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
    // Takes the members out of the tree, so `json` must not be used for its content afterwards.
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

    // JSON has no spelling for infinity or NaN; both are written as null, so they do not survive a
    // round trip.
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

// Collects what a record reader hands over, one line per record: its id as JSON (or "<none>"), a
// space, and its values as a JSON object.
RecordCallback collect(std::vector<std::string>& into) {
    // The callback keeps a reference to `into`, which therefore has to outlive the reader it is
    // given to.
    return [&into](Value* id, RecordMap&& values) {
        std::string line = "<none>";
        if (id) {
            line.clear();
            appendJson(line, *id);
        }
        into.push_back(line + " " + encodeObject(values));
    };
}

std::vector<RecordMap> readRecords(std::string_view text) {
    std::vector<RecordMap> out;
    EXPECT_TRUE(parseRecordArray(text, [&](Value*, RecordMap&& values) { out.push_back(std::move(values)); }));
    return out;
}

std::string keysOf(const RecordMap& map) {
    std::string out;
    // Keeps the stored order, so two maps with the same keys in another order give different
    // texts.
    for (const auto& [key, value] : map)
        out += key + ";";
    return out;
}

// Records read from one document share their key lists; changing one record's keys or values
// must never show through another record, a copy, or the document's later records.
TEST(JsonRecords, RecordsWithTheSameKeysStayIndependent) {
    // Records a, b and d have the same keys in the same order; c swaps them in between, so the
    // sharing of keys is interrupted and has to be right again afterwards.
    std::vector<RecordMap> records = readRecords(
        R"([{"id":"a","name":"Asha","pay":1},{"id":"b","name":"Bina","pay":2},{"id":"c","pay":3,"name":"Chen"},)"
        R"({"id":"d","name":"Dev","pay":4}])");
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(keysOf(records[0]), "name;pay;");
    EXPECT_EQ(keysOf(records[2]), "pay;name;");
    EXPECT_EQ(keysOf(records[3]), "name;pay;");

    // The copy gains a key and changes a value, the first record loses a key and the last changes
    // a value. A leak through shared keys would show in records[1] or records[2], which are not
    // touched.
    RecordMap copy = records[1];
    copy.set("note", std::string("new key"));
    copy.set("name", std::string("Bina K"));
    records[0].erase("pay");
    records[3].set("pay", std::int64_t{40});

    EXPECT_EQ(keysOf(records[0]), "name;");
    EXPECT_EQ(keysOf(records[1]), "name;pay;");
    EXPECT_EQ(entry(records[1], "name"), Value(std::string("Bina")));
    EXPECT_EQ(keysOf(copy), "name;pay;note;");
    EXPECT_EQ(entry(copy, "name"), Value(std::string("Bina K")));
    EXPECT_EQ(keysOf(records[3]), "name;pay;");
    EXPECT_EQ(entry(records[3], "pay"), Value(std::int64_t{40}));
    EXPECT_EQ(entry(records[2], "pay"), Value(std::int64_t{3}));

    // Equal maps compare equal whether or not they share their keys; order still counts.
    RecordMap built;
    built.set("name", std::string("Dev"));
    built.set("pay", std::int64_t{40});
    EXPECT_EQ(built, records[3]);
    RecordMap reversed;
    reversed.set("pay", std::int64_t{40});
    reversed.set("name", std::string("Dev"));
    EXPECT_NE(reversed, records[3]);
}

TEST(JsonRecords, ARepeatedKeyKeepsItsFirstPlaceAndItsLastValue) {
    std::vector<RecordMap> records = readRecords(R"([{"a":1,"b":2,"a":3},{"a":1,"b":2},{"\u0061":5,"b\"":6}])");
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(keysOf(records[0]), "a;b;");
    EXPECT_EQ(entry(records[0], "a"), Value(std::int64_t{3}));
    EXPECT_EQ(keysOf(records[1]), "a;b;");
    // Escaped keys are decoded, each into its own text.
    EXPECT_EQ(keysOf(records[2]), "a;b\";");
    EXPECT_EQ(entry(records[2], "b\""), Value(std::int64_t{6}));
}

// However a document is cut into pieces, reading it piece by piece gives what reading it whole
// gives: the same records in the same order, and the same verdict.
TEST(JsonRecords, ReadingInPiecesGivesWhatReadingWholeGives) {
    // The texts down to the comment are valid arrays, the rest are not. The last has a zero byte
    // after the closing bracket: a plain literal would end there, so the length 10 is given, nine
    // characters and the zero.
    const std::string texts[] = {
        "[]",
        " [ ] \n",
        R"([{"id":"e1","name":"Asha","salary":15000,"otrate":150.0},{"name":"no id"},{}])",
        R"([1,"x",{"id":7,"tags":["a",{"b":1E2}],"note":null},[{"id":"inner"}],{"id":null,"id":"last"}])",
        R"([ {"a":"q\"}]{[","b":"\\"} , "]", -12.5e-3 , true,null,false ])",
        "[{\"name\":\"Zo\xC3\xAB \xF0\x9F\x98\x80\"},{\"\\u0061\":\"\\ud83d\\ude00\"}]",
        "[" + std::string(600, ' ') + "{\"a\":1}" + std::string(600, ' ') + "]",
        // Not one valid array of values.
        "",
        "   ",
        "{\"a\":1}",
        "[{\"id\":\"x\"},]",
        "[,{\"id\":\"x\"}]",
        "[{\"id\":\"x\"}",
        "[{\"id\":\"x\"} {\"id\":\"y\"}]",
        "[{\"a\":01}]",
        "[{\"a\":1}}",
        "[{\"a\":1]]",
        "[1 2]",
        "[1",
        "[\"open",
        "[{\"a\":\"\xC3\x28\"}]",
        "[{\"a\":1}]\xFF",
        "[{\"a\":1}] []",
        "[{\"a\":1}]x",
        "[tru]",
        std::string("[{\"a\":1}]\0", 10),
    };
    using Seen = std::vector<std::string>;
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        Seen whole;
        const bool wholeOk = parseRecordArray(text, collect(whole));
        // Piece sizes run from one byte, which cuts inside escapes, numbers and multi-byte
        // characters, to one more than the whole text. For the empty text the inner loop does not
        // run, so finish() is tested without a single feed.
        for (std::size_t size = 1; size <= text.size() + 1; ++size) {
            Seen pieces;
            RecordArrayReader reader(collect(pieces));
            for (std::size_t at = 0; at < text.size(); at += size)
                reader.feed(std::string_view(text).substr(at, size));
            ASSERT_EQ(reader.finish(), wholeOk) << "pieces of " << size;
            // For a refused text just the verdict counts; which records were handed over before
            // the fault is left open.
            if (wholeOk) {
                ASSERT_EQ(pieces, whole) << "pieces of " << size;
            }
        }
    }
}

// Records are written through a buffer, except one with a long text, which goes straight out; both
// read back as they were, and a text that is not UTF-8 leaves the output as it was.
TEST(JsonRecords, ShortAndLongRecordsWriteAndReadBack) {
    std::string longText;
    // About 329,000 bytes, with a quote, a tab, a two-byte character, a backslash and a newline in
    // each line, so escaping is exercised along the whole text.
    for (int i = 0; i < 20000; ++i)
        longText += "line \"" + std::to_string(i) + "\"\t\xC3\xA9\\\n";
    std::vector<std::pair<std::string, RecordMap>> records;
    for (int i = 0; i < 3; ++i) {
        RecordMap map;
        // The long text sits in the middle record, so the writer has to change from the buffer to
        // direct output and back.
        map.set("name", std::string(i == 1 ? longText : "short \x01 " + std::to_string(i)));
        map.set("n", std::int64_t{i});
        map.set("x", 2.5);
        map.set("ok", i == 2);
        map.set("none", Value{});
        records.emplace_back("r" + std::to_string(i), std::move(map));
    }
    RecordWriter writer;
    std::string out = "[";
    for (const auto& [id, map] : records) {
        if (out.size() > 1) out += ',';
        writer.append(out, id, map);
    }
    out += ']';
    std::vector<std::pair<std::string, RecordMap>> back;
    ASSERT_TRUE(
        parseRecordArray(out, [&](Value* id, RecordMap&& map) { back.emplace_back(valueText(*id), std::move(map)); }));
    EXPECT_EQ(back, records);

    // The first text is bad at its second byte. The other breaks off in a two-byte character at
    // its very end, so the fault turns up after the long text before it, and "[kept" still has to
    // be what remains.
    for (const std::string& bad : {std::string("a\xFF"), longText + "\xC3"}) {
        RecordMap map;
        map.set("name", bad);
        std::string text = "[kept";
        EXPECT_THROW(writer.append(text, "r9", map), std::invalid_argument);
        EXPECT_EQ(text, "[kept");
        EXPECT_THROW(appendJsonString(text, bad), std::invalid_argument);
        EXPECT_EQ(text, "[kept");
    }
}

TEST(JsonWriting, EscapesAreFoundAtEveryPositionOfAPlainRun) {
    // The writer skips plain ASCII eight bytes at a time; a character to escape or a multi-byte one
    // must be seen wherever it falls within such a block.
    struct Case {
        std::string raw;
        std::string written;
    };
    // The plain cases are neighbours of those that need escaping: space after 1F, "!" and "#"
    // around the quote, "[" and "]" around the backslash. They would show a comparison that is off
    // by one.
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
        // Seventeen letters are split around the character, so it falls at every offset of the
        // first two blocks of eight and just after them.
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
    // True for an invalid_argument with this exact text; an exception of another type is not
    // caught and fails the test.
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
        // The offsets put the bad bytes at the start of a block of eight, inside one, at the start
        // of the second and on its last byte, where a longer sequence runs into the third.
        for (std::size_t at : {0, 3, 8, 15}) {
            const std::string text = std::string(at, 'a') + b + "\"tail text";
            std::string out = "kept";
            EXPECT_TRUE(refused([&] { appendJsonString(out, text); }));
            EXPECT_EQ(out, "kept");
        }
        RecordMap values;
        values.set("name", std::string("ok"));
        // The good member comes first, so the writer may already have got through it when it meets
        // the bad one; `out` must still end as "[".
        values.set("note", "a" + b);
        std::string out = "[";
        EXPECT_TRUE(refused([&] { appendRecordObject(out, "k1", values); }));
        EXPECT_EQ(out, "[");
        // Here the id itself is bad, and in `badKey` below a member name that follows a good one.
        EXPECT_TRUE(refused([&] { appendRecordObject(out, "k" + b, RecordMap{}); }));
        EXPECT_TRUE(refused([&] { encodeObject(values); }));
        RecordMap badKey;
        badKey.set("ok", std::int64_t{1});
        badKey.set(b, std::int64_t{2});
        EXPECT_TRUE(refused([&] { encodeObject(badKey); }));
        Json tree;
        // The bad text lies two levels down, behind a good one, so leaving `out` at "x" has to
        // cover the outer levels too.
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
    // The length 4 takes in the zero byte, which is not white space and may not follow the value.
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
    // Objects count towards the same limit as arrays, so 513 of them are one too many.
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
    // Exponents start at 1e21 and below 1e-6. In the plain layout a whole value gets ".0", because
    // without it the text would read back as an integer; 1e+21 needs none, as the exponent already
    // makes it a double. 0.30000000000000004 needs its 17 digits to be told apart from 0.3.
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
        // Half the values come from random bits and so reach the whole range of exponents; the
        // other half are of ordinary size, within ten million of zero.
        if (i % 2 == 0) {
            std::uint64_t bits = random();
            std::memcpy(&d, &bits, sizeof d);
            // Bit patterns with the highest exponent are infinities and NaN, which have no JSON
            // spelling.
            if (!std::isfinite(d)) continue;
        } else {
            d = plain(random);
        }
        const std::string text = formatDouble(d);
        double back = std::strtod(text.c_str(), nullptr);
        // Compares the bytes, since == would let -0.0 pass for 0.0.
        ASSERT_EQ(std::memcmp(&back, &d, sizeof d), 0) << text;
        ASSERT_EQ(reencode(text), text);
    }
}

using Kind = JsonValueReader::Kind;

// Adds the member to `into` the way a restore would take a document apart: objects streamed member
// by member, all else read as a tree.
bool takeMember(Json::Object& into, std::string_view key, JsonValueReader& value) {
    Json taken;
    if (value.kind() == Kind::object) {
        Json::Object& inner = taken.data.emplace<Json::Object>();
        if (!value.members([&](std::string_view k, JsonValueReader& v) { return takeMember(inner, k, v); }))
            return false;
    } else {
        std::optional<Json> tree = value.value();
        if (!tree) return false;
        taken = std::move(*tree);
    }
    // Added once its content has been read whole, so a failed member leaves no half-built entry. A
    // repeated name is appended again, not merged.
    into.emplace_back(std::string(key), std::move(taken));
    return true;
}

// What parseJson makes of the text when it is an object, as compact text; "<refused>" otherwise.
std::string asObject(std::string_view text) {
    auto json = parseJson(text);
    return json && json->isObject() ? encodeJson(*json) : "<refused>";
}

// The three ways of consuming a stream must each accept exactly what parseJson accepts as an object
// and, when they keep the values, give the same document.
void expectStreamMatchesParser(std::string_view text) {
    SCOPED_TRACE(testing::PrintToString(std::string(text)));
    const std::string expected = asObject(text);

    // Leaves the values unread, which obliges the stream to check them while skipping.
    EXPECT_EQ(streamObject(text, [](std::string_view, JsonValueReader&) { return true; }), expected != "<refused>");

    Json::Object shallow;
    const bool shallowOk = streamObject(text, [&](std::string_view key, JsonValueReader& value) {
        std::optional<Json> tree = value.value();
        if (tree) shallow.emplace_back(std::string(key), std::move(*tree));
        return tree.has_value();
    });
    EXPECT_EQ(shallowOk ? encodeJson(Json{std::move(shallow)}) : "<refused>", expected);

    // Tables taken as records, objects streamed, the rest left alone; results ignored, since a
    // problem found deep inside must fail the stream whatever the callbacks around it answer.
    std::function<bool(std::string_view, JsonValueReader&)> asTables = [&](std::string_view, JsonValueReader& value) {
        if (value.kind() == Kind::array) value.records([](Value*, RecordMap&&) {});
        if (value.kind() == Kind::object) value.members(asTables);
        return true;
    };
    EXPECT_EQ(streamObject(text, asTables), expected != "<refused>");

    Json::Object deep;
    const bool deepOk =
        streamObject(text, [&](std::string_view key, JsonValueReader& value) { return takeMember(deep, key, value); });
    EXPECT_EQ(deepOk ? encodeJson(Json{std::move(deep)}) : "<refused>", expected);
}

// Gives exactly `depth` levels with nothing inside; nestedObjects below ends in the number 1,
// which adds no level.
std::string nestedArrays(int depth) {
    return std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']');
}
std::string nestedObjects(int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "{\"a\":";
    return text + "1" + std::string(static_cast<std::size_t>(depth), '}');
}

TEST(JsonStream, AcceptsAndGivesWhatTheTreeReaderDoes) {
    // The limit of 512 levels counts from the top of the document, also where nested objects are
    // streamed by separate calls: the outer object and 511 arrays pass, one array more does not,
    // and {"d":{"e":...}} leaves room for 510 objects. The length 8 on the last text takes in its
    // zero byte.
    const std::string texts[] = {
        "{}",
        " {\t} \n",
        R"({"a":1})",
        R"({"a":{"b":{"c":[1,{"d":null}]},"e":{}},"f":"x","g":-0.5e3,"h":true,"i":false,"j":[]})",
        R"({"a":1,"a":{"a":2}})",
        R"({"\u0061\n":1,"b\"":{"\ud83d\ude00":"\u00e9\/"},"":""})",
        "{\"name\":\"Zo\xC3\xAB \xF0\x9F\x98\x80\"}",
        R"({ "a" : [ 1 , { "b" : 2 } ] , "c" : { "d" : "e" } })",
        "{\"deep\":" + nestedArrays(511) + "}",
        "{\"deep\":" + nestedArrays(512) + "}",
        nestedObjects(512),
        nestedObjects(513),
        "{\"d\":{\"e\":" + nestedObjects(510) + "}}",
        "{\"d\":{\"e\":" + nestedObjects(511) + "}}",
        // Not an object, or not one valid JSON value.
        "",
        "[]",
        "1",
        "\"{}\"",
        "{",
        "{\"a\"}",
        "{\"a\":}",
        "{\"a\":1,}",
        "{\"a\":1}}",
        "{\"a\":1} x",
        "{} {}",
        "{\"a\":1 \"b\":2}",
        "{\"a\" 1}",
        "{a:1}",
        "{\"a\":x}",
        "{\"a\":-}",
        "{\"a\":tru}",
        "{\"a\":[1,2,]}",
        "{\"a\":{\"b\":01}}",
        "{\"a\":{\"b\":{\"c\":1e400}}}",
        "{\"a\":\"\xC3\x28\"}",
        "{\"\xFF\":1}",
        "{\"a\":{\"\xED\xA0\x80\":1}}",
        "{\"a\":\"\\u12G4\"}",
        "{\"a\":{\"b\":\"x\ty\"}}",
        "{\"a\":{\"b\":1,}}",
        "{\"a\":{\"b\":1}",
        "{\"x\":{\"t\":[{\"a\":1}},\"b\":1}", // brackets crossed right after a table
        std::string("{\"a\":1}\0", 8),
    };
    for (const std::string& text : texts)
        expectStreamMatchesParser(text);
}

TEST(JsonStream, KindIsKnownBeforeTheValueIsRead) {
    std::vector<Kind> kinds;
    ASSERT_TRUE(streamObject(R"({"o":{},"a":[],"s":"","n":-1,"z":0,"t":true,"f":false,"u":null})",
                             [&](std::string_view, JsonValueReader& value) {
                                 kinds.push_back(value.kind());
                                 return true;
                             }));
    const std::vector<Kind> expected = {Kind::object, Kind::array,   Kind::string,  Kind::number,
                                        Kind::number, Kind::boolean, Kind::boolean, Kind::null};
    EXPECT_EQ(kinds, expected);
}

TEST(JsonStream, ACallbackThatReturnsFalseEndsTheStreamThere) {
    // What follows the stopping point is not looked at, not even the broken end of the text.
    std::vector<std::string> seen;
    auto stopAtB = [&](std::string_view key, JsonValueReader&) {
        // The key is noted before the answer, so "b" itself is seen and "c" is not.
        seen.emplace_back(key);
        return key != "b";
    };
    EXPECT_FALSE(streamObject(R"({"a":1,"b":[2],"c":3})", stopAtB));
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));
    seen.clear();
    // The same text cut off after the last colon: the stop at "b" comes first, so the result and
    // the keys seen are the same.
    EXPECT_FALSE(streamObject(R"({"a":1,"b":[2],"c":)", stopAtB));
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));

    // A stop deep inside ends the whole stream, even when the outer callback would go on.
    seen.clear();
    // Starts as true so that the check below proves members() returned false.
    bool innerResult = true;
    EXPECT_FALSE(streamObject(R"({"a":{"x":1,"y":2,"z":3},"b":4})", [&](std::string_view key, JsonValueReader& value) {
        seen.emplace_back(key);
        if (value.kind() == Kind::object)
            innerResult = value.members([&](std::string_view k, JsonValueReader& member) {
                seen.emplace_back(k);
                EXPECT_TRUE(member.value()); // consumed: the stream stands right before the next member
                return k != "y";
            });
        // The true given here does not bring the stream back: "z" and "b" are not visited.
        return true;
    }));
    EXPECT_FALSE(innerResult);
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "x", "y"}));
}

TEST(JsonStream, AValueIsConsumedOnceAndOnlyByACallForItsKind) {
    // The array under "after" is broken, so the stream fails at the end although the callback
    // keeps answering true. The callback is still called for it, which makes four calls.
    const std::string text = R"({"list":[{"id":"r1","x":1},2],"obj":{"k":"v"},"s":"t","after":[1,]})";
    int checked = 0;
    EXPECT_FALSE(streamObject(text, [&](std::string_view key, JsonValueReader& value) {
        auto ignoreRecord = [](Value*, RecordMap&&) {};
        auto ignoreMember = [](std::string_view, JsonValueReader&) { return true; };
        if (key == "list") {
            EXPECT_FALSE(value.members(ignoreMember)); // not an object: nothing consumed
            int records = 0;
            // The list holds a record and the number 2, and the number is passed over. The id is
            // handed over apart, so `values` holds just "x".
            EXPECT_TRUE(value.records([&](Value* id, RecordMap&& values) {
                ++records;
                EXPECT_EQ(*id, Value(std::string("r1")));
                EXPECT_EQ(values.size(), 1u);
            }));
            EXPECT_EQ(records, 1);
            // Once read, the value is spent, whichever call is tried.
            EXPECT_FALSE(value.records(ignoreRecord));
            EXPECT_FALSE(value.value());
        } else if (key == "obj") {
            // The wrong call consumes nothing, so value() on the next line still gets the whole
            // object.
            EXPECT_FALSE(value.records(ignoreRecord));
            std::optional<Json> tree = value.value();
            EXPECT_EQ(tree ? encodeJson(*tree) : "<none>", R"({"k":"v"})");
            EXPECT_FALSE(value.value());
            EXPECT_FALSE(value.members(ignoreMember));
        }
        ++checked;
        return true; // "s" is left alone; "after" too, and it is broken
    }));
    EXPECT_EQ(checked, 4);
}

TEST(JsonStream, RecordsOfANestedArrayAreWhatParseRecordArrayGives) {
    const std::string arrays[] = {
        "[]",
        R"([{"id":"e1","name":"Asha","salary":15000,"otrate":150.0},{"name":"no id"},{}])",
        R"([1,"x",{"id":7,"tags":["a",{"b":1E2}],"note":null},[{"id":"inner"}],{"id":null,"id":"last"}])",
        R"([{"a":1,"a":2,"b":3}])",
        "[{\"id\":\"x\"},]",
        "[{\"id\":\"x\"}",
        "[{\"a\":01}]",
        "{\"a\":1}",
    };
    using Seen = std::vector<std::string>;
    for (const std::string& array : arrays) {
        SCOPED_TRACE(array);
        Seen direct;
        const bool directOk = parseRecordArray(array, collect(direct));
        Seen streamed;
        bool recordsOk = false;
        const bool streamOk = streamObject("{\"before\":0,\"table\":" + array + ",\"after\":[]}",
                                           [&](std::string_view key, JsonValueReader& value) {
                                               // The callback answers true even when records()
                                               // fails, so the failure of the stream has to come
                                               // from the stream itself.
                                               if (key == "table") recordsOk = value.records(collect(streamed));
                                               return true;
                                           });
        const bool isArray = array.front() == '[';
        EXPECT_EQ(recordsOk, directOk);
        // The two verdicts part for {"a":1}: records() refuses it because it is not an array, but
        // it is valid JSON, so the stream steps over it and succeeds.
        EXPECT_EQ(streamOk, directOk || (!isArray && parseJson(array)));
        if (directOk) {
            EXPECT_EQ(streamed, direct);
        }
    }
}

} // namespace
} // namespace tallivant
