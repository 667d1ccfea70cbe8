/*
 * Checks the text that numbers, dates, money and record fields are shown as, and the reading of
 * typed numbers and dates, largely through tables of input and exact result. KindsApp builds a
 * small app definition in code, and the DisplayValues fixture sets up a store on it with two
 * people for the reference field. Its show() puts one value in a throwaway record and asks
 * displayValue for the text. The fixture's translator puts "~" before whatever passes through it,
 * so the expected texts also tell which parts are translated and which are shown as stored.
 */
#include "core/format.h"
#include "core/record_store.h"
#include "core/translate.h"

#include <cmath>
#include <gtest/gtest.h>

namespace tallivant {
namespace {

TEST(FormatNumber, GroupsThousandsAndRoundsTiesAwayFromZero) {
    struct Case {
        double value;
        int decimals;
        const char* text;
    };
    // Rounding works on the exact binary value. 999.995 is stored just above the tie and gives
    // 1,000.00, while 999999.995 is stored just below and gives 999,999.99. Grouping has to come
    // after rounding: 999.5 has three whole digits, but its result needs a comma. The minus sign
    // follows from the value being below zero, so -0.0 prints as "0".
    const Case cases[] = {
        {1234567.891, 2, "1,234,567.89"},
        {-1500, 0, "-1,500"},
        {999, 0, "999"},
        {1000, 0, "1,000"},
        {123456, 0, "123,456"},
        {1e15, 0, "1,000,000,000,000,000"},
        {12, 2, "12.00"},
        {0, 2, "0.00"},
        {-0.0, 0, "0"},
        {0.125, 2, "0.13"}, // an exact tie goes away from zero
        {2.5, 0, "3"},
        {-2.5, 0, "-3"},
        {0.5, 0, "1"},
        {1.005, 2, "1.00"}, // 1.005 is stored just below the tie
        {999.995, 2, "1,000.00"},
        {999.5, 0, "1,000"},
        {999999.995, 2, "999,999.99"},
        {-0.004, 2, "-0.00"}, // below zero keeps its sign even when it rounds to nothing
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatNumber(c.value, c.decimals), c.text) << c.value << " with " << c.decimals;
    // The largest double still comes out whole and grouped.
    const std::string largest = formatNumber(1.7976931348623157e308, 2);
    // This number has 309 digits before the point, so with 102 commas and ".00" the text is 414
    // characters long; a small fixed buffer would cut it.
    EXPECT_EQ(largest.substr(0, 8), "179,769,");
    EXPECT_EQ(largest.substr(largest.size() - 3), ".00");
}

TEST(ParseNumber, ReadsWhatUsersTypeAndImportsHold) {
    struct Case {
        const char* text;
        double value; // NaN: not a number
    };
    const double kNaN = std::nan("");
    // With both signs present the later one marks the decimals, so "1.234,50" is 1234.5. A single
    // comma marks decimals unless three digits follow: "12,5" is 12.5, but "12,500" is 12500 and
    // even "0,001" is 1. Several commas count as grouping, whatever their spacing, so "1,2,3" is
    // 123. A minus and parentheses together do not cancel: "(-5)" is -5. The opening parenthesis
    // has to lead the text, so "(Rs 300)" is negative and "$ (1,200.00)" is not.
    const Case cases[] = {
        {"1,234.50", 1234.5},
        {"1.234,50", 1234.5},
        {"12,5", 12.5},
        {"12,500", 12500},
        {"(300)", -300},
        {"Rs 1,000", 1000},
        {",,", 0},
        {"abc", kNaN},
        {"", kNaN},
        {"   ", kNaN},
        {"()", kNaN},
        {"-1500", -1500},
        {"+7", 7},
        {" 42 ", 42},
        {"1,234,567", 1234567},
        {"1.234.567,89", 1234567.89},
        {"12,50,000", 1250000},
        {"0,001", 1},
        {"1,", 1},
        {",", kNaN},
        {".", kNaN},
        {"5.", 5},
        {".5", 0.5},
        {"1-2", kNaN},
        {"--5", kNaN},
        {"+", kNaN},
        {"(-5)", -5},
        {"-(5)", -5},
        {"(1,200.00)", -1200},
        {"$ (1,200.00)", 1200},
        {"12abc", 12},
        {"1e3", 13},
        {"1 000", 1000},
        {"1,2,3", 123},
        // A currency abbreviation with a dot and the closing "/-" of a written amount are not part
        // of the number.
        {"Rs. 1,500", 1500},
        {"Dhs.250", 250},
        {"rs.1,500.50", 1500.5},
        {"руб. 1 200", 1200},
        {"1,500/-", 1500},
        {"Rs. 1,500/-", 1500},
        {"Rs.", kNaN},
        {"/-", kNaN},
        {"(Rs 300)", -300},
        {"(Rs. 300)", -300},
        {"(Rs. 1,500/-)", -1500},
        {"(Rs. 1,500)/-", -1500},
        {"()", kNaN},
    };
    for (const Case& c : cases) {
        double got = parseNumber(c.text);
        // NaN compares unequal to everything, itself included, so EXPECT_EQ could not check these
        // rows.
        if (std::isnan(c.value))
            EXPECT_TRUE(std::isnan(got)) << '"' << c.text << "\" gave " << got;
        else
            EXPECT_EQ(got, c.value) << '"' << c.text << '"';
    }
}

TEST(ParseNumber, ParenthesesMakeZeroNegativeAndHugeValuesAreNotNumbers) {
    // 0.0 and -0.0 compare equal, so the sign of a parenthesised zero has to be checked with
    // signbit.
    EXPECT_TRUE(std::signbit(parseNumber("(0)")));
    EXPECT_EQ(parseNumber("(0)"), 0.0);
    EXPECT_TRUE(std::signbit(parseNumber("(,,)")));
    EXPECT_TRUE(std::isnan(parseNumber(std::string(400, '9'))));
    // A value too small for a double reads as zero; only an infinite result is refused.
    EXPECT_EQ(parseNumber("0." + std::string(400, '0') + "1"), 0.0);
    EXPECT_EQ(parseNumber("0.1"), 0.1);
}

// A table with one field of each kind, and a table it refers to.
struct KindsApp {
    AppDefinition app;
    KindsApp() {
        app.id = "kinds";
        app.currency = "Rs";
        auto field = [](std::string key, std::string label, FieldType type) {
            FieldDef f;
            f.key = std::move(key);
            f.label = std::move(label);
            f.type = type;
            return f;
        };
        TableDef people;
        people.key = "people";
        people.singularLabel = "Person";
        people.titleField = "name";
        people.fields = {field("name", "Name", FieldType::text)};

        TableDef things;
        things.key = "things";
        things.singularLabel = "Thing";
        things.titleField = "name";
        // These two are built ahead of the list because they need more than key, label and type: a
        // choice has its options, a reference the table it points to.
        FieldDef colour = field("colour", "Colour", FieldType::choice);
        colour.options = {"Blue", "Red"};
        FieldDef owner = field("owner", "Owner", FieldType::ref);
        owner.refTable = "people";
        things.fields = {
            field("name", "Name", FieldType::text),
            field("notes", "Notes", FieldType::multiline),
            field("count", "Count", FieldType::number),
            field("founded", "Year Founded", FieldType::number),
            field("price", "Price", FieldType::money),
            field("rate", "Rate", FieldType::percent),
            field("when", "When", FieldType::date),
            colour,
            owner,
            field("active", "Active", FieldType::toggle),
            field("phone", "Phone", FieldType::phone),
            field("email", "E-mail", FieldType::email),
        };
        app.tables = {people, things};
    }
};

class DisplayValues : public ::testing::Test {
protected:
    KindsApp kinds;
    RecordStore store{kinds.app};

    void SetUp() override {
        // p1 is put again below with a name, and the later put replaces the earlier record: the
        // tests expect "Asha". p2 stays nameless to give the "(untitled)" title.
        store.put(Record{"people", "p1", {}});
        store.put(Record{"people", "p2", {}});
        RecordMap asha;
        asha.set("name", std::string("Asha"));
        store.put(Record{"people", "p1", asha});
    }
    // A language that marks what passes through translation.
    const Translator marked{
        [](std::string_view text, const TextValues& values) { return "~" + fillPlaceholders(text, values); }};

    std::string show(std::string_view key, Value v) {
        Record r{"things", "t1", {}};
        r.values.set(key, std::move(v));
        return displayValue(store, r, key, marked);
    }
};

TEST_F(DisplayValues, EachFieldKindIsShownItsOwnWay) {
    using S = std::string;
    using I = std::int64_t;
    struct Case {
        const char* key;
        Value value;
        const char* text;
    };
    // A text in a number field counts only when it is a plain number: "12.5" gives 12.50, but
    // "1,000" gives 0. `founded` drops the comma from 1900 to 2200 and the fraction with it, so
    // 2024.4 shows as 2024 while 2201 shows as 2,201. For the toggle just the boolean true means
    // yes; the text "true" and the number 1 are shown as no. A reference to a missing record shows
    // nothing, one to a nameless record "(untitled)".
    const Case cases[] = {
        {"count", I{1234567}, "1,234,567"},
        {"count", 2.5, "2.50"},
        {"count", 14.0, "14"},
        {"count", -3.0, "-3"},
        {"count", S("12.5"), "12.50"},
        {"count", S("abc"), "0"},
        {"count", S("1,000"), "0"},
        {"founded", I{2024}, "2024"},
        {"founded", I{14}, "14"},
        {"founded", I{1900}, "1900"},
        {"founded", I{2200}, "2200"},
        {"founded", I{2201}, "2,201"},
        {"founded", 1899.5, "1,899.50"},
        {"founded", 2024.4, "2024"},
        {"founded", S("2024"), "2024"},
        {"price", I{1500}, "Rs 1,500"},
        {"price", 1234.5, "Rs 1,235"},
        {"price", -50.0, "Rs -50"},
        {"rate", I{12}, "12%"},
        {"rate", 12.5, "12.50%"},
        {"when", S("2025-03-05"), "05 Mar 2025"},
        {"when", S("2025-03-05T10:30"), "05 Mar 2025"},
        {"when", S("2025-3-5"), ""},
        {"when", S("2025-02-30"), ""},
        {"when", I{20250305}, ""},
        {"colour", S("Blue"), "~Blue"},
        {"owner", S("p1"), "Asha"},
        {"owner", S("gone"), ""},
        {"owner", S("p2"), "~(untitled)"},
        {"active", true, "~Yes"},
        {"active", false, "~No"},
        {"active", S("true"), "~No"},
        {"active", I{1}, "~No"},
        {"name", 15.0, "15.0"},
        {"notes", S("line one\nline two"), "line one\nline two"},
        {"phone", S("+92 300 1234567"), "+92 300 1234567"},
        {"email", S("asha@example.com"), "asha@example.com"},
        {"count", Value{}, ""},
        {"active", S(""), ""},
        {"extra", I{5}, "5"},
        {"number", S("EMP-0001"), "EMP-0001"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(show(c.key, c.value), c.text) << c.key << " = " << valueText(c.value);

    Record empty{"things", "t2", {}};
    EXPECT_EQ(displayValue(store, empty, "count", marked), "");
    EXPECT_EQ(displayValue(store, empty, "number", marked), "");
}

TEST_F(DisplayValues, MoneyFollowsTheSettings) {
    struct Case {
        RecordMap settings;
        const char* text;
    };
    auto settings = [](std::initializer_list<std::pair<const char*, Value>> entries) {
        RecordMap m;
        for (const auto& [k, v] : entries)
            m.set(k, v);
        return m;
    };
    const Case cases[] = {
        {settings({}), "Rs 1,500"},
        {settings({{"decimals", std::int64_t{2}}, {"currency", std::string("Rs")}}), "Rs 1,500.00"},
        {settings({{"decimals", std::int64_t{0}}}), "Rs 1,500"},
        {settings({{"decimals", std::int64_t{3}}}), "Rs 1,500"},
        {settings({{"decimals", std::string("2")}}), "Rs 1,500"},
        {settings({{"decimals", 2.0}}), "Rs 1,500.00"},
        {settings({{"currency", std::string("")}}), " 1,500"},
        {settings({{"currency", std::string("\xE2\x82\xAC")}, {"decimals", std::int64_t{2}}}), "\xE2\x82\xAC 1,500.00"},
    };
    for (const Case& c : cases) {
        // The new settings replace the old ones whole: the row with an empty currency follows one
        // with two decimals, yet shows none. A count of 3 or the text "2" is ignored, leaving the
        // default of no decimals, while the double 2.0 is taken as 2.
        store.setSettings(c.settings);
        EXPECT_EQ(show("price", std::int64_t{1500}), c.text) << encodeObject(c.settings);
    }
}

TEST_F(DisplayValues, TitlesAndComputedValues) {
    EXPECT_EQ(recordTitle(store, nullptr, marked), "");
    EXPECT_EQ(recordTitle(store, store.find("people", "p1"), marked), "Asha");
    EXPECT_EQ(recordTitle(store, store.find("people", "p2"), marked), "~(untitled)");

    const MoneyFormat money{"Rs", 2};
    EXPECT_EQ(formatValue(Cell{}, false, money, marked), "");
    EXPECT_EQ(formatValue(Cell{std::int64_t{1500}}, true, money, marked), "Rs 1,500.00");
    // Without the money flag the two decimals of `money` play no part: a whole value shows none,
    // another value two.
    EXPECT_EQ(formatValue(Cell{std::int64_t{1500}}, false, money, marked), "1,500");
    EXPECT_EQ(formatValue(Cell{2.5}, false, money, marked), "2.50");
    EXPECT_EQ(formatValue(Cell{3.0}, false, money, marked), "3");
    EXPECT_EQ(formatValue(Cell{-0.5}, true, MoneyFormat{"Rs", 0}, marked), "Rs -1");
    EXPECT_EQ(formatValue(Cell{Date{2025, 3, 5}}, false, money, marked), "05 Mar 2025");
    // Text in a computed cell goes through the translator, whereas the text of a record field such
    // as `phone` is shown as stored.
    EXPECT_EQ(formatValue(Cell{std::string("Present")}, false, money, marked), "~Present");
}

TEST(Dates, ShortAndLongForms) {
    EXPECT_EQ(formatDate(Date{2025, 3, 5}), "05 Mar 2025");
    EXPECT_EQ(formatDate(Date{2024, 12, 31}), "31 Dec 2024");
    EXPECT_EQ(formatDate(std::nullopt), "");
    EXPECT_EQ(monthYear(Date{2025, 9, 1}), "September 2025");
    EXPECT_EQ(dateText(Date{2025, 3, 5}), "2025-03-05");
    // The extra parentheses keep the commas inside Date{...} from splitting the macro's arguments.
    EXPECT_EQ(readDate(std::string_view("2024-02-29")), (Date{2024, 2, 29}));
    EXPECT_EQ(readDate(std::string_view("2023-02-29")), std::nullopt);
    EXPECT_EQ(readDate(std::string_view("2024-13-01")), std::nullopt);
    EXPECT_EQ(readDate(std::string_view("2024/01/01")), std::nullopt);
}

} // namespace
} // namespace tallivant
