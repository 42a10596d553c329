#include "ui/Language.h"

#include <QApplication>
#include <QEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QSettings>
#include <QStringList>
#include <QTranslator>

#include "translations/CoreTexts.h"
#include "ui/MidiSettings.h"

namespace vantreo {

namespace {

constexpr const char* kKeyLanguage = "window/language";  // "ja" or "en"

Language gLanguage = Language::Japanese;

// Qt's own Japanese texts, from where this Qt keeps them (Debian:
// qt6-translations-l10n), or on Windows from the translations folder that
// comes with the program. Null when there are none: those texts then stay
// English.
QTranslator* QtJapanese() {
    static QTranslator* texts = [] {
        QStringList folders{QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
#ifdef _WIN32
        folders.prepend(QCoreApplication::applicationDirPath() + QStringLiteral("/translations"));
#endif
        auto* t = new QTranslator(QCoreApplication::instance());
        for (const QString& folder : folders) {
            if (t->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"), QStringLiteral("_"),
                        folder))
                return t;
        }
        delete t;
        return static_cast<QTranslator*>(nullptr);
    }();
    return texts;
}

// The window's English, built into the program.
QTranslator* WindowEnglish() {
    static QTranslator* texts = [] {
        auto* t = new QTranslator(QCoreApplication::instance());
        (void)t->load(QStringLiteral(":/i18n/vantreo_en.qm"));
        return t;
    }();
    return texts;
}

}  // namespace

Language CurrentLanguage() { return gLanguage; }

void SetLanguage(Language language) {
    // The core first: the windows' Retranslate, run as the translators
    // change, may show core texts.
    UseCoreLanguage(language);
    static bool installed = false;  // which of the two is in place
    QTranslator* qtJa = QtJapanese();
    QTranslator* en = WindowEnglish();
    if (installed && language == gLanguage) return;
    if (installed) QCoreApplication::removeTranslator(gLanguage == Language::English ? en : qtJa);
    gLanguage = language;
    installed = true;
    if (QTranslator* t = language == Language::English ? en : qtJa) QCoreApplication::installTranslator(t);
    // Qt posts the news to each window; delivered here, every window speaks
    // the new language before this returns, not only at the next turn of
    // the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
}

Language RememberedLanguage() {
    const QString code = RememberedSettings().value(QString::fromLatin1(kKeyLanguage)).toString();
    return LanguageFromCode(code.toStdString()).value_or(Language::Japanese);
}

void RememberLanguage(Language language) {
    QSettings s = RememberedSettings();
    s.setValue(QString::fromLatin1(kKeyLanguage), QString::fromLatin1(LanguageCode(language)));
}

}  // namespace vantreo
