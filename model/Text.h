// The core's texts in the language the user chose.
//
// The core speaks Japanese: every text it makes for a person (the error
// table, the readers' faults, the names of the settings, the song report) is
// written in Japanese where it is made, and that Japanese is also the key
// under which its translation is found. The program that shows the texts
// (the window, the export tool) hands the core a lookup once it knows the
// language; without one, or where the lookup has nothing, the Japanese stays
// exactly as written.
//
// A text is written with the name of its group, Tr("IoError", "..."); a
// text that must be a constant is marked with TrNoop and looked up where it
// is shown. Both marks are what scripts/translations.sh reads to list every
// text in translations/vantreo_core_en.ts. A text with parts that change
// (a number, a name) is one pattern with %1, %2 ... (Fill), so that a
// translation can put the parts where its language wants them.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace vantreo {

// The languages the programs speak. Japanese is the one the texts are
// written in.
enum class Language { Japanese, English };

// "ja" or "en" (as --lang, VANTREO_LANG and the window's settings write
// them), or nothing for any other text.
std::optional<Language> LanguageFromCode(std::string_view code);
const char* LanguageCode(Language language);

// Returns the translation of a text, or null (or an empty text) when it has
// none. Called from any thread; it must not change while texts are made.
using TextLookup = std::string (*)(const char* context, const char* source);

// The lookup for every text from now on; null for the Japanese.
void SetTextLookup(TextLookup lookup);

// The text in the chosen language.
std::string Tr(const char* context, const char* source);

// Marks a constant text for the translation files; looked up with Tr(context, text).
constexpr const char* TrNoop(const char* /*context*/, const char* source) { return source; }

// The pattern with %1 ... %9 replaced by the arguments, in one pass, so that
// an argument that itself holds "%2" stays as it is. "%%" is one "%"; a
// number with no argument stays as written.
std::string Fill(std::string_view pattern, std::initializer_list<std::string_view> args);

}  // namespace vantreo
