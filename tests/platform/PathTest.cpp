// File names between the UTF-8 the programs hold and the system's paths.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "TestBytes.h"
#include "platform/Platform.h"

namespace vantreo::platform {
namespace {

TEST(PlatformPath, JapaneseNamesSurviveTheWayToTheSystemAndBack) {
    test::TempDir dir;
    for (const char* name : {"曲.mid", "効果 1.syx", "リバーブ.prt", "plain.mid"}) {
        const std::string utf8 = dir.file(name);
        const std::filesystem::path p = PathFromUtf8(utf8);
        EXPECT_EQ(Utf8FromPath(p.filename()), name);
        EXPECT_EQ(Utf8FromPath(p), Utf8FromPath(PathFromUtf8(Utf8FromPath(p)))) << name;
        // The system sees the same name: a file made under it is listed under it.
        test::WriteFile(utf8, {1, 2, 3});
        EXPECT_TRUE(std::filesystem::exists(p)) << name;
        const int fd = OpenForReading(utf8);
        EXPECT_GE(fd, 0) << name;
        if (fd >= 0) ::close(fd);
    }
    EXPECT_EQ(test::ListDir(dir.path()),
              (std::vector<std::string>{"plain.mid", "リバーブ.prt", "効果 1.syx", "曲.mid"}));
}

}  // namespace
}  // namespace vantreo::platform
