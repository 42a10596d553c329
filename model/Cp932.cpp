#include "model/Cp932.h"

#include <algorithm>

#include "model/Utf8.h"
#include "platform/Platform.h"

namespace vantreo {
namespace {

// Characters with two readings in CP932's history, as the one Linux's tables
// take and Windows' refuse (or give a "best fit" for): each is made the
// character both systems encode to the same bytes, before the system
// converts. The bytes are those of the Windows tables' own character, so a
// name reads back the same on both.
struct Settled {
    char32_t from;
    char32_t to;
};
constexpr Settled kSettled[] = {
    {0x00A2, 0xFFE0},  // cent sign -> fullwidth cent, 81 91
    {0x00A3, 0xFFE1},  // pound sign -> fullwidth pound, 81 92
    {0x00A5, 0x005C},  // yen sign -> 5C, the yen of Japanese fonts
    {0x00AC, 0xFFE2},  // not sign -> fullwidth not, 81 CA
    {0x2014, 0x2015},  // em dash -> horizontal bar, 81 5C
    {0x2016, 0x2225},  // double vertical line -> parallel to, 81 61
    {0x203E, 0x007E},  // overline -> 7E
    {0x2212, 0xFF0D},  // minus sign -> fullwidth hyphen-minus, 81 7C
    {0x301C, 0xFF5E},  // wave dash -> fullwidth tilde, 81 60
};

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// ASCII is the lower half of CP932, byte for byte, both ways and on every
// system, so a text of ASCII alone needs no converter. That is most names,
// and the name field checks its text one character at a time: opening the
// system's converter for each (on Linux, iconv loading its CP932 module)
// was a visible part of the editor's start-up.
bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::optional<std::string> Utf8ToCp932(std::string_view utf8) {
    if (IsAscii(utf8)) return std::string(utf8);
    std::string settled;
    settled.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t cp = 0;
        const std::size_t len = Utf8At(utf8, i, cp);
        if (len == 0) return std::nullopt;  // not UTF-8
        char32_t to = cp;
        for (const Settled& s : kSettled) {
            if (s.from == cp) to = s.to;
        }
        if (to == cp) {
            settled.append(utf8.substr(i, len));
        } else {
            AppendUtf8(settled, to);
        }
        i += len;
    }
    return platform::SystemUtf8ToCp932(settled);
}

std::string Cp932ToUtf8(std::string_view cp932) {
    if (IsAscii(cp932)) return std::string(cp932);
    return platform::SystemCp932ToUtf8(cp932);
}

}  // namespace vantreo
