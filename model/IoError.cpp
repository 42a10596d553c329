#include "model/IoError.h"

#include <cerrno>

#include "model/Text.h"
#include "model/Utf8.h"

namespace vantreo {

std::string IoErrorText(int code) {
    switch (code) {
    case iocode::FileNotFound: return Tr("IoError", "ファイルが見つかりません");
    case iocode::PathNotFound: return Tr("IoError", "不正なファイル名です");
    case iocode::TooManyOpenFiles: return Tr("IoError", "オープンしたファイルが多すぎます");
    case iocode::AccessDenied: return Tr("IoError", "ファイルへのアクセスが拒否されました");
    case iocode::ReadBeyondEnd: return Tr("IoError", "ファイルの末尾以降を読み込みました");
    case iocode::DiskFull: return Tr("IoError", "ディスクがいっぱいです");
    case iocode::NotNumeric: return Tr("IoError", "入力値が数値ではありません");
    default:
        if (code >= iocode::ErrnoBase)
            return Fill(Tr("IoError", "I/O エラー (errno %1)"), {std::to_string(code - iocode::ErrnoBase)});
        return Fill(Tr("IoError", "I/O エラー (%1)"), {std::to_string(code)});
    }
}

std::string ErrorBoxText(const std::string& text) {
    // UTF-8 continuation and lead bytes are all 80h or above, so the last byte
    // of a multi-byte character counts as above 2Eh, like the character does.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > 0x2E) return text + ".";
    return text;
}

std::string ShownName(std::string_view name) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size();) {
        char32_t cp = 0;
        const std::size_t len = Utf8At(name, i, cp);
        if (len == 0) {  // a byte that is no UTF-8
            const auto byte = static_cast<unsigned char>(name[i]);
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
            ++i;
            continue;
        }
        switch (cp) {
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\v': out += "\\v"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        case '\\': out += "\\\\"; break;
        default:
            if (cp < 0x20 || cp == 0x7F) {
                out += "\\x";
                out += kHex[cp >> 4];
                out += kHex[cp & 0x0F];
            } else if (cp >= 0x80 && cp <= 0x9F) {
                out += "\\u00";
                out += kHex[cp >> 4];
                out += kHex[cp & 0x0F];
            } else {
                out.append(name.substr(i, len));
            }
        }
        i += len;
    }
    return out;
}

int IoCodeFromErrno(int err) {
    switch (err) {
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:  // a folder chosen as the file
        return iocode::AccessDenied;
    case ENOENT:  // while creating a file: a folder on the way is missing
    case ENOTDIR:
    case ENAMETOOLONG:
        return iocode::PathNotFound;
    case EMFILE:
    case ENFILE:
        return iocode::TooManyOpenFiles;
    case ENOSPC:
#ifdef EDQUOT  // (Windows' C runtime has no disk quotas)
    case EDQUOT:
#endif
    case EFBIG:
        return iocode::DiskFull;
    case EBUSY:
    case ETXTBSY:
        return iocode::SharingViolation;
    case ENXIO:  // opening a FIFO (or socket) that nobody reads
        return iocode::PipeNotConnected;
    case EPIPE:  // errno 32 would read as "file in use"
        return iocode::PipeClosing;
    case EIO:
        // errno 5 would read as "access denied"; say what it is instead.
        return iocode::WriteFault;
    default:
        // Its own number would collide with the table: EINTR (4) would read
        // as "too many open files", ENETUNREACH (101) as "disk full".
        if (err < 0 || err >= iocode::ErrnoBase) err = 0;
        return iocode::ErrnoBase + err;
    }
}

int IoCodeFromWindowsError(unsigned long err) {
    // The numbers of winerror.h, so that the table is the same on every system.
    switch (err) {
    case 19:    // ERROR_WRITE_PROTECT: a write-protected disk
        return iocode::AccessDenied;
    case 33:    // ERROR_LOCK_VIOLATION: part of the file is locked by another program
    case 1175:  // ERROR_UNABLE_TO_REMOVE_REPLACED: the old file is open in another program
    case 1176:  // ERROR_UNABLE_TO_MOVE_REPLACEMENT
        return iocode::SharingViolation;
    case 39:    // ERROR_HANDLE_DISK_FULL
    case 112:   // ERROR_DISK_FULL
        return iocode::DiskFull;
    case 123:   // ERROR_INVALID_NAME: a character Windows refuses in a name (<, >, ?, *, ...)
    case 161:   // ERROR_BAD_PATHNAME
    case 206:   // ERROR_FILENAME_EXCED_RANGE: the name or path is too long
    case 267:   // ERROR_DIRECTORY: a file where a folder should be
        return iocode::PathNotFound;
    default:
        return static_cast<int>(err);
    }
}

}  // namespace vantreo
