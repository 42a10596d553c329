#include "export/IoError.h"

#include <cerrno>

namespace vantreo {

std::string IoErrorText(int code) {
    switch (code) {
    case iocode::FileNotFound: return "ファイルが見つかりません";
    case iocode::PathNotFound: return "不正なファイル名です";
    case iocode::TooManyOpenFiles: return "オープンしたファイルが多すぎます";
    case iocode::AccessDenied: return "ファイルへのアクセスが拒否されました";
    case iocode::ReadBeyondEnd: return "ファイルの末尾以降を読み込みました";
    case iocode::DiskFull: return "ディスクがいっぱいです";
    case iocode::NotNumeric: return "入力値が数値ではありません";
    default: return "I/O エラー (" + std::to_string(code) + ")";
    }
}

std::string ErrorBoxText(const std::string& text) {
    // UTF-8 continuation and lead bytes are all 80h or above, so the last byte
    // of a multi-byte character counts as above 2Eh, like the character does.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > 0x2E) return text + ".";
    return text;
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
    case EDQUOT:
    case EFBIG:
        return iocode::DiskFull;
    case EBUSY:
    case ETXTBSY:
        return iocode::SharingViolation;
    case EIO:
        // errno 5 would read as "access denied"; say what it is instead.
        return iocode::WriteFault;
    default:
        return err;
    }
}

}  // namespace vantreo
