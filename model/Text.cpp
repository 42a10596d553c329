/*
 * Turns source texts into the chosen language through one process-wide lookup pointer, which
 * starts out null. SetTextLookup swaps the pointer and Tr reads it afresh on each call, so a
 * string already made keeps its old language. Fill puts the changing parts into a pattern.
 */
#include "model/Text.h"

#include <atomic>
#include <vector>

namespace vantreo {

namespace {
// Atomic: the library's listing and the song writer make texts on threads
// of their own while the window may switch its language.
std::atomic<TextLookup> gLookup{nullptr};
}  // namespace

std::optional<Language> LanguageFromCode(std::string_view code) {
    if (code == "ja") return Language::Japanese;
    if (code == "en") return Language::English;
    return std::nullopt;
}

const char* LanguageCode(Language language) { return language == Language::English ? "en" : "ja"; }

void SetTextLookup(TextLookup lookup) { gLookup.store(lookup); }

std::string Tr(const char* context, const char* source) {
    // One load serves both the test and the call, so a switch to null in between cannot lead to
    // calling null.
    if (const TextLookup lookup = gLookup.load()) {
        std::string t = lookup(context, source);
        if (!t.empty()) return t;
    }
    return source;
}

std::string Fill(std::string_view pattern, std::initializer_list<std::string_view> args) {
    const std::vector<std::string_view> list(args);
    std::string out;
    out.reserve(pattern.size());
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '%' && i + 1 < pattern.size()) {
            const char n = pattern[i + 1];
            if (n == '%') {
                out += '%';
                ++i;
                continue;
            }
            // With one argument, '2' gives index 1, which is not below 1, so the % is copied below
            // and the 2 on the next pass.
            if (n >= '1' && n <= '9' && static_cast<std::size_t>(n - '1') < list.size()) {
                out += list[static_cast<std::size_t>(n - '1')];
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

}  // namespace vantreo
