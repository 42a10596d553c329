// Reading UTF-8 one character at a time, strictly: the name field's rule and
// the escaping of file names in messages both need to know where a valid
// character ends and where bytes are not UTF-8 at all.
#pragma once

#include <cstddef>
#include <string_view>

namespace vantreo {

// The length of the UTF-8 sequence at s[i] and its code point in cp, or 0
// where the bytes there are no valid UTF-8 (overlong forms, surrogates and
// code points above 10FFFFh included). i must be below s.size().
std::size_t Utf8At(std::string_view s, std::size_t i, char32_t& cp);

}  // namespace vantreo
