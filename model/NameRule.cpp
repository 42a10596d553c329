#include "model/NameRule.h"

#include <algorithm>

#include "model/Cp932.h"
#include "model/FxCfg.h"
#include "model/Text.h"
#include "model/Utf8.h"

namespace vantreo {

std::string LibraryFileStem(std::string_view utf8Name) {
    std::string stem;
    for (const char c : utf8Name) {
        const auto b = static_cast<unsigned char>(c);
        const bool refused = b < 0x20 || b == 0x7F || std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos;
        stem += refused ? '_' : c;
    }
    const std::size_t first = stem.find_first_not_of(' ');
    if (first == std::string::npos) return Tr("Names", "名前なし");
    stem.erase(0, first);
    while (!stem.empty() && (stem.back() == ' ' || stem.back() == '.')) stem.pop_back();
    if (stem.empty()) return Tr("Names", "名前なし");
    // The device names, by the part before the first dot, in any case.
    std::string head = stem.substr(0, stem.find('.'));
    while (!head.empty() && head.back() == ' ') head.pop_back();
    for (char& c : head) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    const bool numbered = head.size() == 4 && (head.rfind("COM", 0) == 0 || head.rfind("LPT", 0) == 0) &&
                          head[3] >= '1' && head[3] <= '9';
    if (head == "CON" || head == "PRN" || head == "AUX" || head == "NUL" || numbered) {
        // Built piece by piece: GCC 12 takes an insert here for an overlap.
        const std::size_t dot = std::min(stem.find('.'), stem.size());
        std::string marked = stem.substr(0, dot);
        marked += '_';
        marked.append(stem, dot, std::string::npos);
        stem = std::move(marked);
    }
    return stem;
}
namespace {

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
        const std::size_t len = Utf8At(utf8, i, cp);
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
