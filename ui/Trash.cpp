#include "ui/Trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

#include <string>
#endif

namespace vantreo {

#ifdef _WIN32

bool MoveToTrash(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) return false;
    // The shell wants a full path, in a list that ends with a second null.
    std::wstring from = QDir::toNativeSeparators(info.absoluteFilePath()).toStdWString();
    from.push_back(L'\0');
    SHFILEOPSTRUCTW op{};
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    // Undo allowed: to the Recycle Bin. No question and no progress window
    // of the shell's own, except its warning when the file could only be
    // deleted for good.
    op.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI | FOF_WANTNUKEWARNING;
    const int result = SHFileOperationW(&op);
    if (result != 0 || op.fAnyOperationsAborted) return false;
    return !QFileInfo::exists(info.absoluteFilePath());
}

#else

bool MoveToTrash(const QString& path) { return QFile::moveToTrash(path); }

#endif

}  // namespace vantreo
