#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "model/IoError.h"

namespace vantreo {
namespace {

TEST(IoError, TextsAndTheErrorBoxPeriod) {
    struct Case {
        int code;
        const char* text;
        const char* box;  // what the error box shows
    } cases[] = {
        {2, "ファイルが見つかりません", "ファイルが見つかりません."},
        {3, "不正なファイル名です", "不正なファイル名です."},
        {4, "オープンしたファイルが多すぎます", "オープンしたファイルが多すぎます."},
        {5, "ファイルへのアクセスが拒否されました", "ファイルへのアクセスが拒否されました."},
        {100, "ファイルの末尾以降を読み込みました", "ファイルの末尾以降を読み込みました."},
        {101, "ディスクがいっぱいです", "ディスクがいっぱいです."},
        {106, "入力値が数値ではありません", "入力値が数値ではありません."},
        // The general text ends in ")" (29h), so no period is added.
        {32, "I/O エラー (32)", "I/O エラー (32)"},
        {29, "I/O エラー (29)", "I/O エラー (29)"},
        {0, "I/O エラー (0)", "I/O エラー (0)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IoErrorText(c.code), c.text) << c.code;
        EXPECT_EQ(IoError(c.code).what(), std::string(c.text)) << c.code;
        EXPECT_EQ(IoError(c.code).code(), c.code);
        EXPECT_EQ(ErrorBoxText(IoErrorText(c.code)), c.box) << c.code;
    }
}

TEST(IoError, PeriodRuleLooksAtTheLastCharacterOnly) {
    struct Case {
        const char* text;
        const char* box;
    } cases[] = {
        {"", ""},           {"abc", "abc."},     {"done.", "done."},   {"what!", "what!"},
        {"a-", "a-"},       {"a,", "a,"},        {"a ", "a "},         {"a\n", "a\n"},
        {"a/", "a/."},      {"a0", "a0."},       {"a:", "a:."},        {"(1)", "(1)"},
        {"a\x7F", "a\x7F."}, {"終わり", "終わり."},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorBoxText(c.text), c.box) << '"' << c.text << '"';
}

TEST(IoError, SystemErrorsMapToTheCodesThatMeanTheSame) {
    struct Case {
        int err;
        int code;
    } cases[] = {
        {EACCES, 5}, {EPERM, 5},    {EROFS, 5},   {EISDIR, 5},  {ENOENT, 3},  {ENOTDIR, 3},
        {EMFILE, 4}, {ENFILE, 4},   {ENOSPC, 101}, {EFBIG, 101}, {ETXTBSY, 32},
#ifdef EDQUOT  // (not in Windows' C runtime)
        {EDQUOT, 101},
#endif
        // errno 5 is EIO: it must not read as "access denied".
        {EIO, 29},
    };
    for (const auto& c : cases) EXPECT_EQ(IoCodeFromErrno(c.err), c.code) << "errno " << c.err;
}

// An errno with no code of its own gets the general text with the errno in
// it. Its number must never be taken as a code: on Linux these errno values
// are the numbers of entries of the table (or of codes we give other
// errors); the text names the errno whatever its number on the system.
TEST(IoError, UnmappedErrnoNeverReadsAsAnotherEntry) {
    const int cases[] = {
        ESRCH,        // 3 on Linux, which would be "invalid file name"
        EINTR,        // 4, "too many open files"
        ENETDOWN,     // 100, "read beyond the end"
        ENETUNREACH,  // 101, "disk full"
        EISCONN,      // 106, "not a number"
        ESPIPE,       // 29, our code for EIO
        ELOOP,
        0,
    };
    for (const int err : cases) {
        const std::string text = "I/O エラー (errno " + std::to_string(err) + ")";
        const int code = IoCodeFromErrno(err);
        EXPECT_EQ(IoErrorText(code), text) << "errno " << err;
        EXPECT_EQ(ErrorBoxText(IoErrorText(code)), text) << "errno " << err << ": no period after \")\"";
    }
#ifdef __linux__
    // The numbers the comments above give, as Linux has them.
    EXPECT_EQ(IoErrorText(IoCodeFromErrno(EINTR)), "I/O エラー (errno 4)");
    EXPECT_EQ(IoErrorText(IoCodeFromErrno(ENETUNREACH)), "I/O エラー (errno 101)");
#endif

    // Every errno at all: either a code that means the same (see the table
    // above), or the general text naming that errno.
    for (int err = 0; err < 512; ++err) {
        const int code = IoCodeFromErrno(err);
        const std::string text = IoErrorText(code);
        if (code >= iocode::ErrnoBase) {
            EXPECT_EQ(text, "I/O エラー (errno " + std::to_string(err) + ")") << "errno " << err;
            continue;
        }
        // A mapped errno: the code is one the table or the writer defines.
        EXPECT_TRUE(code == 3 || code == 4 || code == 5 || code == 29 || code == 32 || code == 101 ||
                    code == 232 || code == 233)
            << "errno " << err << " gave code " << code;
    }
}

// Windows' own error numbers (GetLastError) are the table's codes; the few
// that say the same as another code in other words are folded into it.
TEST(IoError, WindowsErrorsGiveTheTablesCodes) {
    struct Case {
        unsigned long err;
        int code;
    } cases[] = {
        {2, 2},    {3, 3},    {4, 4},       {5, 5},       {29, 29},    {32, 32},
        {112, 101}, {39, 101},                           // ERROR_DISK_FULL, ERROR_HANDLE_DISK_FULL
        {123, 3},  {206, 3},  {161, 3},  {267, 3},       // a name or path Windows cannot take
        {33, 32},  {1175, 32}, {1176, 32},               // locked, or the old file held open
        {19, 5},                                         // a write-protected disk
        {995, 995}, {1117, 1117},                        // anything else keeps its number
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IoCodeFromWindowsError(c.err), c.code) << "Windows error " << c.err;
    }
    // A code that has no text of its own shows its number; the period rule holds.
    EXPECT_EQ(ErrorBoxText(IoErrorText(IoCodeFromWindowsError(1117))), "I/O エラー (1117)");
    EXPECT_EQ(ErrorBoxText(IoErrorText(IoCodeFromWindowsError(112))), "ディスクがいっぱいです.");
}

}  // namespace
}  // namespace vantreo
