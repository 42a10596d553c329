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
        {EMFILE, 4}, {ENFILE, 4},   {ENOSPC, 101}, {EDQUOT, 101}, {EFBIG, 101}, {ETXTBSY, 32},
        // errno 5 is EIO: it must not read as "access denied".
        {EIO, 29},
    };
    for (const auto& c : cases) EXPECT_EQ(IoCodeFromErrno(c.err), c.code) << "errno " << c.err;
}

// An errno with no code of its own gets the general text with the errno in
// it. Its number must never be taken as a code: these errno values are the
// numbers of entries of the table (or of codes we give other errors).
TEST(IoError, UnmappedErrnoNeverReadsAsAnotherEntry) {
    struct Case {
        int err;
        const char* text;
    } cases[] = {
        {ESRCH, "I/O エラー (errno 3)"},          // 3 would be "invalid file name"
        {EINTR, "I/O エラー (errno 4)"},          // 4 would be "too many open files"
        {ENETDOWN, "I/O エラー (errno 100)"},     // 100 would be "read beyond the end"
        {ENETUNREACH, "I/O エラー (errno 101)"},  // 101 would be "disk full"
        {EISCONN, "I/O エラー (errno 106)"},      // 106 would be "not a number"
        {ESPIPE, "I/O エラー (errno 29)"},        // 29 is our code for EIO
        {ELOOP, "I/O エラー (errno 40)"},
        {0, "I/O エラー (errno 0)"},
    };
    for (const auto& c : cases) {
        const int code = IoCodeFromErrno(c.err);
        EXPECT_EQ(IoErrorText(code), c.text) << "errno " << c.err;
        EXPECT_EQ(ErrorBoxText(IoErrorText(code)), c.text) << "errno " << c.err << ": no period after \")\"";
    }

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

}  // namespace
}  // namespace vantreo
