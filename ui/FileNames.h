// File names between Qt (QString) and the core (std::string). The core takes
// a file name as the system spells it: on Linux the bytes of the name, which
// need not be UTF-8 (Qt's encodeName/decodeName keep them as they are); on
// Windows UTF-8 (see platform/Platform.h), never the ANSI code page that
// Qt's encodeName uses there and that cannot hold every Japanese name.
#pragma once

#include <QFile>
#include <QString>

#include <string>

namespace vantreo {

inline std::string CoreFileName(const QString& path) {
#ifdef _WIN32
    return path.toStdString();
#else
    return QFile::encodeName(path).toStdString();
#endif
}

inline QString QtFileName(const std::string& name) {
#ifdef _WIN32
    return QString::fromStdString(name);
#else
    return QFile::decodeName(QByteArray::fromStdString(name));
#endif
}

}  // namespace vantreo
