// The one rule for names, used by the name field, --name and the file reader.
#include <gtest/gtest.h>

#include "model/Cp932.h"
#include "model/NameRule.h"

namespace vantreo {
namespace {

TEST(NameRule, ChecksTypedNames) {
    struct Row {
        const char* utf8;
        NameFault fault;
        const char* cp932;  // for None and TooLong
    };
    const Row rows[] = {
        {"", NameFault::None, ""},
        {"Rev/Cho", NameFault::None, "Rev/Cho"},
        {"リバーブ", NameFault::None, "\x83\x8A\x83\x6F\x81\x5B\x83\x75"},
        {"ｱｲｳ", NameFault::None, "\xB1\xB2\xB3"},
        {"123456789", NameFault::TooLong, "123456789"},
        {"あいうえ1", NameFault::TooLong, "\x82\xA0\x82\xA2\x82\xA4\x82\xA6" "1"},
        {"a\tb", NameFault::ControlCharacter, ""},
        {"\x7F", NameFault::ControlCharacter, ""},
        {"ab\xFF\n", NameFault::ControlCharacter, ""},  // the control is named even next to broken UTF-8
        {"ab\xFF", NameFault::NotUtf8, ""},
        {"\xC0\xAF", NameFault::NotUtf8, ""},
        {"€uro", NameFault::NoCp932Code, ""},
    };
    for (const Row& row : rows) {
        const NameCheck c = CheckName(row.utf8);
        EXPECT_EQ(c.fault, row.fault) << row.utf8;
        if (row.fault == NameFault::None || row.fault == NameFault::TooLong) {
            EXPECT_EQ(c.cp932, row.cp932) << row.utf8;
        }
    }
    const NameCheck euro = CheckName("x€");
    EXPECT_EQ(euro.badChar, "€");
    EXPECT_EQ(euro.badCode, U'\u20AC');
}

TEST(NameRule, MendsBytesSoThatTheFieldTakesThem) {
    struct Row {
        std::string in;
        std::string out;
        bool changed;
    };
    const Row rows[] = {
        {"Rev/Cho", "Rev/Cho", false},
        {"\x83\x8A\x83\x6F", "\x83\x8A\x83\x6F", false},  // リバ stays
        {"\xB1", "\xB1", false},                          // half-width katakana stays
        {std::string("a\0b", 3), "a?b", true},
        {"\x1B[0m", "?[0m", true},
        {"\x80x", "?x", true},        // no character in CP932
        {"\x83", "?", true},          // a lead byte without its trail
        {"\x83\x0A", "??", true},     // a lead byte before a control
        {"\x83\x41", "\x83\x41", false},  // "ア": a lead byte and a trail that is also 'A'
    };
    for (const Row& row : rows) {
        std::string s = row.in;
        EXPECT_EQ(MendName(s), row.changed) << row.out;
        EXPECT_EQ(s, row.out);
        EXPECT_EQ(CheckName(Cp932ToUtf8(s)).fault, NameFault::None) << row.out;
    }
}

}  // namespace
}  // namespace vantreo
