#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>

#include "TestBytes.h"
#include "model/Cp932.h"
#include "platform/Platform.h"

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

// ASCII text is passed through without the system's converter; the bytes
// must still be those the converter gives, control characters included,
// each alone and in a whole text.
TEST(Cp932, AsciiGivesTheSystemConvertersBytes) {
    std::string all;
    for (int b = 0; b < 0x80; ++b) {
        const std::string one(1, static_cast<char>(b));
        all += one;
        EXPECT_EQ(Utf8ToCp932(one), platform::SystemUtf8ToCp932(one)) << "byte " << b;
        EXPECT_EQ(Cp932ToUtf8(one), platform::SystemCp932ToUtf8(one)) << "byte " << b;
    }
    EXPECT_EQ(Utf8ToCp932(all), platform::SystemUtf8ToCp932(all));
    EXPECT_EQ(Cp932ToUtf8(all), platform::SystemCp932ToUtf8(all));
}

// The characters with two readings in CP932's history, which Linux's and
// Windows' tables treat differently: on both systems each gives the bytes
// of the Windows character it stands for. This suite runs on both.
TEST(Cp932, CharactersWithTwoReadingsGiveTheSameBytesOnEverySystem) {
    struct Case {
        const char* name;
        const char* utf8;
        const char* cp932;
    } cases[] = {
        {"U+00A2 cent sign", "\u00A2", "81 91"},      {"U+FFE0 fullwidth cent", "\uFFE0", "81 91"},
        {"U+00A3 pound sign", "\u00A3", "81 92"},     {"U+FFE1 fullwidth pound", "\uFFE1", "81 92"},
        {"U+00A5 yen sign", "\u00A5", "5C"},          {"U+FFE5 fullwidth yen", "\uFFE5", "81 8F"},
        {"U+00AC not sign", "\u00AC", "81 CA"},       {"U+FFE2 fullwidth not", "\uFFE2", "81 CA"},
        {"U+2014 em dash", "\u2014", "81 5C"},        {"U+2015 horizontal bar", "\u2015", "81 5C"},
        {"U+2016 double vertical line", "\u2016", "81 61"}, {"U+2225 parallel to", "\u2225", "81 61"},
        {"U+203E overline", "\u203E", "7E"},          {"U+2212 minus sign", "\u2212", "81 7C"},
        {"U+301C wave dash", "\u301C", "81 60"},      {"U+FF5E fullwidth tilde", "\uFF5E", "81 60"},
        {"in a name", "A\u2014B\u00A5", "41 81 5C 42 5C"},
    };
    for (const auto& c : cases) {
        const auto got = Utf8ToCp932(c.utf8);
        ASSERT_TRUE(got.has_value()) << c.name;
        EXPECT_EQ(HexOf(*got), c.cp932) << c.name;
    }
    // Read back, each gives the Windows character, which encodes the same.
    EXPECT_EQ(Cp932ToUtf8("\x81\x5C\x81\x60\x81\x61\x81\x7C\x81\x91\x81\x92\x81\xCA"),
              "\u2015\uFF5E\u2225\uFF0D\uFFE0\uFFE1\uFFE2");
    // Refused on both: Windows' table has single-byte oddities (U+0080,
    // U+F8F0..F8F3) and "best fit" look-alikes that Linux's does not.
    for (const char* s : {"\u0080", "\u00A0", "\uF8F0", "\uF8F3", "\u00A6", "\u00B7", "\u00E9"}) {
        EXPECT_FALSE(Utf8ToCp932(s).has_value()) << HexOf(s);
    }
    for (const char* s : {"\x80", "\xA0", "\xFD", "\xFE", "\xFF", "\x85\x7F"}) {
        EXPECT_EQ(Cp932ToUtf8(s).substr(0, 3), "\xEF\xBF\xBD") << HexOf(s);
    }
}

// Every character of the Basic Multilingual Plane, encoded; every byte and
// byte pair, decoded: a fingerprint of the whole table. The expected values
// are those of Linux's conversion (glibc's CP932), so the Windows build
// passes only where it gives the same bytes and refuses the same characters.
TEST(Cp932, TheWholeTableIsTheSameOnEverySystem) {
    struct Fnv {
        std::uint64_t h = 14695981039346656037ull;
        void Add(std::uint8_t b) {
            h ^= b;
            h *= 1099511628211ull;
        }
        void Add(const std::string& s) {
            for (const char c : s) Add(static_cast<std::uint8_t>(c));
        }
    };
    Fnv encoded;
    int encodable = 0;
    for (char32_t c = 0x20; c <= 0xFFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        std::string utf8;
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else if (c < 0x800) {
            utf8 += static_cast<char>(0xC0 | (c >> 6));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            utf8 += static_cast<char>(0xE0 | (c >> 12));
            utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
        const auto got = Utf8ToCp932(utf8);
        encoded.Add(static_cast<std::uint8_t>(c >> 8));
        encoded.Add(static_cast<std::uint8_t>(c));
        if (got) {
            ++encodable;
            encoded.Add(*got);
        } else {
            encoded.Add(0xFF);
        }
    }
    Fnv decoded;
    for (int b = 0; b < 256; ++b) decoded.Add(Cp932ToUtf8(std::string(1, static_cast<char>(b))));
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            decoded.Add(Cp932ToUtf8(std::string{static_cast<char>(lead), static_cast<char>(trail)}));
        }
    }
    char got[64];
    std::snprintf(got, sizeof got, "%d %016llx %016llx", encodable, static_cast<unsigned long long>(encoded.h),
                  static_cast<unsigned long long>(decoded.h));
    EXPECT_STREQ(got, "9374 e27500a71ebc0f85 bea034e3e9c455af");
}

}  // namespace
}  // namespace vantreo
