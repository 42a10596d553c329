#include "ui/Fonts.h"

#include <QFontDatabase>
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

bool Installed(const QStringList& families) {
    for (const QString& f : families)
        if (QFontDatabase::hasFamily(f)) return true;
    return false;
}

// Whether the drawn face is installed, asked once per face and then kept.
// Each question runs fontconfig's substitution rules over the name (that is
// how Qt resolves a family alias), and the window asks for a font a dozen
// times while it starts: asked every time, that was a noticeable part of the
// start-up. The fonts do not change while the program runs (Qt reads the
// list of fonts once, too). Only the GUI thread builds fonts.
bool DrawnInstalled(Face face) {
    static std::optional<bool> known[static_cast<int>(Face::Arial) + 1];
    std::optional<bool>& answer = known[static_cast<int>(face)];
    if (!answer) answer = Installed(Names(face).drawn);
    return *answer;
}

}  // namespace

QFont WindowFont(const WindowFontEntry& entry) {
    const FaceNames names = Names(entry.face);
    QFont f;
    f.setFamilies(names.drawn + names.standIns);
    // Where the stand-in takes the drawn face's size and width, the font is
    // the same whichever face is there, and nothing needs to be asked.
    const bool sameEither = entry.standInPixels == entry.pixels && entry.standInStretch == 100;
    const bool drawn = !sameEither && DrawnInstalled(entry.face);
    f.setPixelSize(drawn ? entry.pixels : entry.standInPixels);
    if (!drawn && entry.standInStretch != 100) f.setStretch(entry.standInStretch);
    f.setBold(entry.bold);
    return f;
}

}  // namespace vantreo
