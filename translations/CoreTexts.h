// The core's texts in the language chosen: the lookup the window and the
// export tool hand to the core (model/Text.h), from the English compiled
// into the program (translations/vantreo_core_en.ts).
#pragma once

#include "model/Text.h"

namespace vantreo {

// From now on the core's texts are in this language. Safe to call while
// other threads make texts: the English is loaded once and never changes.
void UseCoreLanguage(Language language);

}  // namespace vantreo
