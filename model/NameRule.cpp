#include "model/NameRule.h"

#include <algorithm>

#include "model/Cp932.h"
#include "model/FxCfg.h"

namespace vantreo {
namespace {

// Length of the UTF-8 sequence at s[i], or 0 if it is not valid there
// (overlong forms, surrogates and code points above 10FFFFh included).
std::size_t Utf8SeqLen(std::string_view s, std::size_t i, char32_t& cp) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    std::size_t len = 0;
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    if (i + len > s.size()) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return 0;
    if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
    return len;
}

bool IsLeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// One CP932 character is one the field takes: it reads as a character other
// than a control, and that character is written back as the same bytes.
bool Acceptable(std::string_view ch) {
    const std::string utf8 = Cp932ToUtf8(ch);
    if (utf8.find("\xEF\xBF\xBD") != std::string::npos) return false;
    const NameCheck c = CheckName(utf8);
    return (c.fault == NameFault::None || c.fault == NameFault::TooLong) && c.cp932 == ch;
}

}  // namespace

NameCheck CheckName(std::string_view utf8) {
    NameCheck r;
    // The raw bytes first: a control character is itself one byte in UTF-8,
    // and a broken sequence around it should not hide it.
    if (std::any_of(utf8.begin(), utf8.end(), [](char c) { return IsNameControl(static_cast<unsigned char>(c)); })) {
        r.fault = NameFault::ControlCharacter;
        return r;
    }
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t cp = 0;
        const std::size_t len = Utf8SeqLen(utf8, i, cp);
        if (len == 0) {
            r.fault = NameFault::NotUtf8;
            return r;
        }
        const std::string_view ch = utf8.substr(i, len);
        const std::optional<std::string> bytes = Utf8ToCp932(ch);
        if (!bytes) {
            r.fault = NameFault::NoCp932Code;
            r.badChar = std::string(ch);
            r.badCode = cp;
            r.cp932.clear();
            return r;
        }
        r.cp932 += *bytes;
        i += len;
    }
    if (r.cp932.size() > kFxNameMax) r.fault = NameFault::TooLong;
    return r;
}

bool MendName(std::string& cp932) {
    bool changed = false;
    for (std::size_t i = 0; i < cp932.size();) {
        const std::size_t len = IsLeadByte(static_cast<unsigned char>(cp932[i])) && i + 1 < cp932.size() ? 2 : 1;
        if (Acceptable(std::string_view(cp932).substr(i, len))) {
            i += len;
            continue;
        }
        // Only this byte goes; a trail byte after it gets its own chance.
        cp932[i] = '?';
        changed = true;
        ++i;
    }
    return changed;
}

}  // namespace vantreo
