#include <gtest/gtest.h>

#include <cerrno>

#include "safefile/IoError.h"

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
        // Anything else keeps its own number and gets the general text.
        {ELOOP, ELOOP},
    };
    for (const auto& c : cases) EXPECT_EQ(IoCodeFromErrno(c.err), c.code) << "errno " << c.err;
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
