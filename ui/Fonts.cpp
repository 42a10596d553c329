#include "ui/Fonts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QStringList>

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

}  // namespace

void AddShippedFonts() {
#ifdef _WIN32
    bool missing = false;
    for (const Face face : {Face::Gothic, Face::PGothic, Face::Arial}) missing = missing || !Installed(Names(face).drawn);
    if (!missing) return;
    const QDir folder(QCoreApplication::applicationDirPath() + QStringLiteral("/fonts"));
    for (const QString& file : folder.entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files))
        QFontDatabase::addApplicationFont(folder.filePath(file));
#endif
}

QFont WindowFont(const WindowFontEntry& entry) {
    const FaceNames names = Names(entry.face);
    QFont f;
    f.setFamilies(names.drawn + names.standIns);
    const bool drawn = Installed(names.drawn);
    f.setPixelSize(drawn ? entry.pixels : entry.standInPixels);
    if (!drawn) f.setStretch(entry.standInStretch);
    f.setBold(entry.bold);
    return f;
}

}  // namespace vantreo
