// The one converter between the UTF-8 that people type and the CP932
// (Shift-JIS, as Windows writes it) bytes that the module shows. The editor's
// name field, the export tool and anything that reads a name back all use it,
// so a name means the same bytes wherever it was entered.
//
// CP932, not plain Shift_JIS: a Japanese input method on Linux gives the wave
// dash U+301C where Windows gives the fullwidth tilde U+FF5E; both become
// 81 60. The yen sign U+00A5 becomes 5C, which Japanese fonts draw as a yen.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantreo {

// CP932 bytes of a UTF-8 text, or nothing when the text is not valid UTF-8
// or holds a character that CP932 cannot encode.
std::optional<std::string> Utf8ToCp932(std::string_view utf8);

// UTF-8 of CP932 bytes. A byte sequence that is not CP932 becomes U+FFFD.
std::string Cp932ToUtf8(std::string_view cp932);

}  // namespace vantreo
