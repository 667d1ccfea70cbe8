#include "core/value.h"

#include <gtest/gtest.h>

namespace tallivant {
namespace {

TEST(ReadNumber, StoredNumbersAsTheyArePlainTextsReadAndAnythingElseZero) {
    struct Case {
        Value value;
        double number;
    };
    const Case cases[] = {
        {std::int64_t{14}, 14},
        {2.5, 2.5},
        {std::string(" 1200 "), 1200},
        {std::string("\xC2\xA0"
                     "1e3\xE2\x80\xAF"),
         1000}, // no-break spaces around a plain number
        {std::string("-.5"), -0.5},
        {std::string("1,200"), 0}, // thousands separators are not plain
        {std::string("Rs 10"), 0},
        {std::string("NaN"), 0},
        {std::string("1e999"), 0}, // too large to be an amount
        {std::string(""), 0},
        {true, 0},
        {Value{}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readNumber(c.value), c.number) << valueText(c.value);
}

} // namespace
} // namespace tallivant
