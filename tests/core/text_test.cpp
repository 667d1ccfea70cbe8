#include "core/text.h"

#include <gtest/gtest.h>

namespace tallivant {
namespace {

TEST(LowerText, LowersAsciiLettersOnly) {
    EXPECT_EQ(lowerText("Year of Joining"), "year of joining");
    EXPECT_EQ(lowerText("AZ@[`az"), "az@[`az"); // the neighbours of the letter ranges stay
    // Bytes of UTF-8 letters are left alone, whatever the C locale would make of them.
    EXPECT_EQ(lowerText("\xC3\x89T\xC3\x89"), "\xC3\x89t\xC3\x89");
}

TEST(Trim, RemovesUnicodeSpacesButNothingElse) {
    EXPECT_EQ(trim(" \t\xC2\xA0x y\xE3\x80\x80\n"), "x y");
    EXPECT_EQ(trim("\xEF\xBB\xBF"), "");
    EXPECT_EQ(trim("\xC3\xA9"), "\xC3\xA9"); // a letter that is not a space stays
}

TEST(Utf8, ValidityTable) {
    struct Case {
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"plain ascii text longer than eight bytes", true},
        {"\xC2\x80", true},
        {"\xDF\xBF", true},
        {"\xE0\xA0\x80", true},
        {"\xEF\xBF\xBF", true},
        {"\xF0\x90\x80\x80", true},
        {"\xF4\x8F\xBF\xBF", true},
        {std::string("a\0b", 3), true},
        {"\xC1\xBF", false},
        {"\xE0\x9F\xBF", false},
        {"\xED\xBF\xBF", false},
        {"\xF0\x8F\xBF\xBF", false},
        {"\xF4\x90\x80\x80", false},
        {"\xF5\x80\x80\x80", false},
        {"abcdefgh\xC3", false},
        {"abcdefghijklmno\xA9", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isValidUtf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
}

} // namespace
} // namespace tallivant
