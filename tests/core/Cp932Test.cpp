#include <gtest/gtest.h>

#include "TestBytes.h"
#include "model/Cp932.h"

namespace vantreo {
namespace {

using test::ToHex;

std::string HexOf(const std::string& s) { return ToHex({s.begin(), s.end()}); }

TEST(Cp932, EncodesTheCharactersPeopleType) {
    struct Case {
        const char* utf8;
        const char* cp932;
    } cases[] = {
        {"Rev/Cho", "52 65 76 2F 43 68 6F"},
        {"", ""},
        {"あ", "82 A0"},
        {"ｱ", "B1"},                // half-width katakana: one byte
        {"リバーブ", "83 8A 83 6F 81 5B 83 75"},
        {"\\", "5C"},
        {"~", "7E"},
        {"〜", "81 60"},            // U+301C wave dash, as Linux input methods give it
        {"～", "81 60"},            // U+FF5E fullwidth tilde, as Windows gives it
        {"¥", "5C"},                // U+00A5 yen sign: 5C is the yen in Japanese fonts
        {"－", "81 7C"},            // U+FF0D fullwidth hyphen-minus
        {"−", "81 7C"},             // U+2212 minus sign
        {"①", "87 40"},             // NEC special characters are part of CP932
        {"髙", "FB FC"},            // an IBM extension kanji
    };
    for (const auto& c : cases) {
        const auto got = Utf8ToCp932(c.utf8);
        ASSERT_TRUE(got.has_value()) << c.utf8;
        EXPECT_EQ(HexOf(*got), c.cp932) << c.utf8;
    }
}

TEST(Cp932, RefusesWhatItCannotEncode) {
    for (const char* s : {"é", "😀", "한", "A€", "\xFF", "\xE3\x81"}) {
        EXPECT_FALSE(Utf8ToCp932(s).has_value()) << s;
    }
}

TEST(Cp932, DecodesStoredBytes) {
    EXPECT_EQ(Cp932ToUtf8("\x82\xA0\xB1" "A"), "あｱA");
    EXPECT_EQ(Cp932ToUtf8("\x81\x60"), "～");
    EXPECT_EQ(Cp932ToUtf8("\x5C"), "\\");
    // A lone lead byte at the end cannot be read.
    EXPECT_EQ(Cp932ToUtf8("A\x82"), "A\xEF\xBF\xBD");
    // Whatever the decoder gives, encoding it again gives the same bytes.
    for (const char* s : {"\x81\x60", "\x83\x8A\x83\x6F", "\xB1\xB2", "Rev/Cho"}) {
        EXPECT_EQ(Utf8ToCp932(Cp932ToUtf8(s)), std::string(s)) << HexOf(s);
    }
}

}  // namespace
}  // namespace vantreo
