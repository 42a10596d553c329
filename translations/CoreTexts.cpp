#include "translations/CoreTexts.h"

#include <QString>
#include <QTranslator>

namespace vantreo {

namespace {

// Loaded on first use (a function's static: once, whichever thread asks
// first), then only read.
const QTranslator& EnglishCoreTexts() {
    // Built into the program (translations/CMakeLists.txt); should it be
    // missing, the lookup finds nothing and the Japanese stays.
    static const QTranslator* texts = [] {
        auto* t = new QTranslator;
        (void)t->load(QStringLiteral(":/i18n/vantreo_core_en.qm"));
        return t;
    }();
    return *texts;
}

std::string EnglishLookup(const char* context, const char* source) {
    return EnglishCoreTexts().translate(context, source).toStdString();
}

}  // namespace

void UseCoreLanguage(Language language) {
    if (language == Language::English) {
        EnglishCoreTexts();  // loaded before any other thread can ask
        SetTextLookup(&EnglishLookup);
    } else {
        SetTextLookup(nullptr);
    }
}

}  // namespace vantreo
