/*
 * Checks that a pull answer read piece by piece gives the same items and the same remaining
 * members as parsing it whole. One helper feeds the reader and finishes it, the other builds the
 * expected result with the ordinary parser, and both encode to text so that the results compare
 * directly. Broken answers and oversized items must end in a SyncError.
 */
#include "core/errors.h"
#include "sync/pull_reader.h"

#include <gtest/gtest.h>

namespace tallivant::sync {
namespace {

struct Read {
    std::vector<std::string> items; // each as encodeJson gives it
    std::string rest;
};

// Feeds `text` in pieces of `size` bytes (the last may be shorter).
Read readInPieces(std::string_view text, std::size_t size, std::size_t maxPiece = 1 << 20) {
    Read out;
    PullReader reader([&](const Json& item) { out.items.push_back(encodeJson(item)); }, maxPiece);
    for (std::size_t at = 0; at < text.size(); at += size)
        reader.feed(text.substr(at, size));
    // finish comes after the last piece: it gives the members other than the items, and is the one
    // call made for an empty text.
    out.rest = encodeJson(reader.finish());
    return out;
}

// The items and the other members, as parsing the whole answer at once reads them.
Read readWhole(std::string_view text) {
    Read out;
    Json whole = *parseJson(text);
    for (auto& [name, value] : whole.object())
        if (name == "items") {
            for (const Json& item : value.array())
                out.items.push_back(encodeJson(item));
            // The list is emptied, not removed, because the reader's rest is expected to keep an
            // empty "items". Only the outermost member is touched; an "items" inside "note" stays
            // as it is.
            value = Json{Json::Array{}};
        }
    out.rest = encodeJson(whole);
    return out;
}

TEST(PullReader, ReadsWhatTheWholeTextHoldsWhereverThePiecesAreCut) {
    const std::vector<std::string> answers = {
        R"({"items":[],"seq":0,"more":false})",
        R"({"verifier":"v1","items":[{"k":"a","rev":1,"blob":"x"},{"k":"b","rev":2,"del":true,"blob":"y"}],"seq":9,"more":true})",
        // Brackets, braces, commas and escaped quotes inside texts; nested values; spaces anywhere.
        " {\n \"seq\" : 4 , \"items\" : [ {\"blob\":\"a]b}c,\\\"d\\\\\",\"n\":[1,[2,{\"x\":\"]\"}]]} , 7 ,\"s\" ,[] ] ,"
        " \"more\":false, \"note\":{\"items\":[1]} } \n",
    };
    for (const std::string& text : answers) {
        SCOPED_TRACE(text);
        const Read expected = readWhole(text);
        // A size of n puts the first cut after byte n, so over the whole loop a cut falls at each
        // position inside the text.
        for (std::size_t size = 1; size <= text.size(); ++size) {
            const Read got = readInPieces(text, size);
            ASSERT_EQ(got.items, expected.items) << "pieces of " << size;
            ASSERT_EQ(got.rest, expected.rest) << "pieces of " << size;
        }
    }
}

TEST(PullReader, AnythingButOneJsonObjectIsNotTheServicesAnswer) {
    const std::vector<std::string> bad = {
        "",
        "<html><body>Log in to the hotel Wi-Fi</body></html>",
        "[1,2]",
        R"({"items":[1,]})",
        R"({"items":[,]})",
        R"({"items":[{"a":1}])",
        R"({"items":[{"a":1}]} x)",
        R"({"items":[{"a":}],"seq":1})",
        R"({"seq":1,})",
        R"({"items":[] "seq":1})",
    };
    for (const std::string& text : bad) {
        SCOPED_TRACE(text);
        EXPECT_THROW(readInPieces(text, 3), SyncError);
    }
}

TEST(PullReader, OneItemLargerThanItsBoundEndsTheRead) {
    const std::string big(5000, 'x');
    const std::string text = R"({"items":[{"blob":")" + big + R"("}],"seq":1,"more":false})";
    // The item is 5011 bytes long: 5000 for the text and 11 around it. It fits a bound of 6000 and
    // breaks one of 4000, although each piece of 700 is far below both.
    EXPECT_EQ(readInPieces(text, 700, 6000).items.size(), 1u);
    EXPECT_THROW(readInPieces(text, 700, 4000), SyncError);
}

} // namespace
} // namespace tallivant::sync
