// The language the window speaks: Japanese, as it was written, or English.
//
// Chosen in ファイル → 言語 / Language and remembered from one run to the
// next. Every text of the window is written in Japanese in the code (so with
// Japanese chosen nothing is looked up and every text is exactly as written);
// English comes from the translation compiled into the program
// (translations/vantreo_en.ts), the core's texts from the core's translation
// (translations/CoreTexts.h), and Qt's own texts (the file dialogs, the
// standard buttons) from Qt: its Japanese translation with Japanese chosen,
// its own English otherwise.
//
// A change applies at once: Qt tells every window (QEvent::LanguageChange),
// and each sets its texts again in its Retranslate.
#pragma once

#include "model/Text.h"

namespace vantreo {

// The language chosen now.
Language CurrentLanguage();

// Speaks the language from now on: the translations are put in place and
// every window sets its texts again. Also at start-up (InitApplication).
void SetLanguage(Language language);

// What was chosen last time (Japanese when nothing, or something unknown,
// was remembered), and remembering a choice.
Language RememberedLanguage();
void RememberLanguage(Language language);

}  // namespace vantreo
