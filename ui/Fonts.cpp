#include "ui/Fonts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>

#include <optional>

namespace vantreo {

namespace {

struct FaceNames {
    QStringList drawn;     // the Windows face, under its Japanese and its English name
    QStringList standIns;  // installed by scripts/deps.sh; the first one is sized by the table
};

FaceNames Names(Face face) {
    switch (face) {
    case Face::Gothic:
        return {{QStringLiteral("ＭＳ ゴシック"), QStringLiteral("MS Gothic")}, {QStringLiteral("IPAGothic")}};
    case Face::PGothic:
        // IPAPGothic was made as a metric stand-in for MS PGothic: the same
        // proportional widths, so that texts such as 50:50 stay clear of the
        // bar beside them. One small file, with no bold face of its own
        // (bold is drawn from the regular one).
        return {{QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic")},
                {QStringLiteral("IPAPGothic")}};
    case Face::Arial:
        return {{QStringLiteral("Arial")}, {QStringLiteral("Liberation Sans")}};
    }
    return {};
}

QFont FontOf(const FaceNames& names, int pixels, int stretch, bool bold) {
    QFont f;
    f.setFamilies(names.drawn + names.standIns);
    f.setPixelSize(pixels);
    if (stretch != 100) f.setStretch(stretch);
    f.setBold(bold);
    return f;
}

// Whether font matching gives the drawn face for a font of this face (the
// window's own, at the stand-in's size): asked of the font itself, which the
// window loads anyway, once per face and then kept. (Asking the font
// database whether the face is installed runs fontconfig's substitution
// rules over each name, a noticeable part of the start-up.) The fonts do not
// change while the program runs; only the GUI thread builds fonts.
bool DrawnFaceMatched(Face face, const FaceNames& names, const QFont& standInFont) {
    static std::optional<bool> known[static_cast<int>(Face::Arial) + 1];
    std::optional<bool>& answer = known[static_cast<int>(face)];
    if (!answer) answer = names.drawn.contains(QFontInfo(standInFont).family(), Qt::CaseInsensitive);
    return *answer;
}

}  // namespace

void AddShippedFonts() {
#ifdef _WIN32
    bool missing = false;
    for (const Face face : {Face::Gothic, Face::PGothic, Face::Arial}) {
        bool installed = false;
        for (const QString& family : Names(face).drawn) installed = installed || QFontDatabase::hasFamily(family);
        missing = missing || !installed;
    }
    if (!missing) return;
    const QDir folder(QCoreApplication::applicationDirPath() + QStringLiteral("/fonts"));
    for (const QString& file : folder.entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files))
        QFontDatabase::addApplicationFont(folder.filePath(file));
#endif
}

QFont WindowFont(const WindowFontEntry& entry) {
    const FaceNames names = Names(entry.face);
    const QFont standIn = FontOf(names, entry.standInPixels, entry.standInStretch, entry.bold);
#ifdef _WIN32
    // On Windows a stand-in is drawn with its design widths, as FreeType
    // draws it on Linux: the sizes in the table were fitted to those, and
    // the widths that Windows' hinting rounds each glyph to add up to a
    // pixel more in the longest texts ("Pedal2 CC#13" would touch its
    // frame). The drawn faces keep Windows' own drawing.
    if (DrawnFaceMatched(entry.face, names, standIn)) return FontOf(names, entry.pixels, 100, entry.bold);
    QFont unhinted = standIn;
    unhinted.setHintingPreference(QFont::PreferNoHinting);
    return unhinted;
#else
    // Where the stand-in takes the drawn face's size and width, the font is
    // the same whichever face is there, and nothing needs to be asked.
    if (entry.standInPixels == entry.pixels && entry.standInStretch == 100) return standIn;
    return DrawnFaceMatched(entry.face, names, standIn) ? FontOf(names, entry.pixels, 100, entry.bold) : standIn;
#endif
}

}  // namespace vantreo
