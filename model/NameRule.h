// What a setup's name may hold. The module shows the name as eight bytes of
// CP932 on its display, so a name is text that CP932 can encode, at most
// eight bytes of it (a double-byte character counts two), without control
// characters: a tab or a line break would go out as a raw byte that the
// display cannot show.
//
// The name field of the window, the export tool's --name and the file reader
// all ask here, so a name that one of them takes, the others take too.
#pragma once

#include <string>
#include <string_view>

namespace vantreo {

enum class NameFault {
    None,
    ControlCharacter,  // below 20h, or 7Fh
    NotUtf8,           // the typed text is not valid UTF-8
    NoCp932Code,       // a character CP932 has no code for
    TooLong,           // more than eight bytes in CP932
};

struct NameCheck {
    NameFault fault = NameFault::None;
    std::string cp932;     // the name's bytes (also set for TooLong)
    std::string badChar;   // NoCp932Code: the character, as UTF-8
    char32_t badCode = 0;  // NoCp932Code: its code point
};

// A control character: the C0 codes and DEL.
constexpr bool IsNameControl(char32_t c) { return c < 0x20 || c == 0x7F; }

// Checks a typed name (UTF-8) and gives its CP932 bytes.
NameCheck CheckName(std::string_view utf8);

// Name bytes read from a file, made into a name the field would take: every
// byte that is not part of a character the field accepts becomes "?".
// Returns true when anything was replaced.
bool MendName(std::string& cp932);

// The file name (without ".syx") a setup of this name gets in the library of
// setups, the name given as UTF-8: a name that Linux and Windows both take
// and that reads as the setup's. Characters Windows does not allow in a file
// name (< > : " / \ | ? * and control characters) become "_"; blanks at
// either end and dots at the end go (Windows drops them itself); a name
// Windows keeps for a device (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, in
// any case, also before a dot) gets "_" after it; a name left empty is
// "名前なし" (in the language chosen, model/Text.h).
std::string LibraryFileStem(std::string_view utf8Name);

}  // namespace vantreo
