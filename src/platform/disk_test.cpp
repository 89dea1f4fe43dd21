// The directory operations the check and the run driver build on.
#include "platform/disk.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "unit_support.h"

namespace {

namespace fs = std::filesystem;

using Disk = ScratchDir;

TEST_F(Disk, MakeCreatesWithoutEnteringAndEnterFollowsRelativePaths) {
  fs::current_path(dir_);
  EXPECT_TRUE(make_directory("new"));
  EXPECT_TRUE(fs::is_directory(dir_ + "/new"));
  EXPECT_EQ(fs::current_path(), fs::canonical(dir_));
  EXPECT_FALSE(make_directory("new"));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_FALSE(make_directory("missing/new"));
  EXPECT_EQ(errno, ENOENT);

  EXPECT_TRUE(enter_directory("new"));
  EXPECT_EQ(fs::current_path(), fs::canonical(dir_ + "/new"));
  EXPECT_FALSE(enter_directory("missing"));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(fs::current_path(), fs::canonical(dir_ + "/new"));
}

TEST_F(Disk, ReturnsByHandleElseByPath) {
  const std::string a = fs::canonical(dir_).string() + "/a",
                    b = fs::canonical(dir_).string() + "/b";
  fs::create_directories(a);
  fs::create_directories(b);
  fs::current_path(a);
  DirectoryHandle start = open_current_directory();
  ASSERT_NE(start, DirectoryHandle{});

  fs::current_path(b);
#ifdef _WIN32
  // Windows keeps a directory with an open handle where it is, as it
  // keeps a current directory: the handle leads back even when the path
  // given with it leads nowhere.
  EXPECT_TRUE(return_to_directory(start, a + "-elsewhere"));
  EXPECT_EQ(fs::current_path(), a);
#else
  // The handle follows the directory where its path no longer leads.
  fs::rename(a, a + "-moved");
  EXPECT_TRUE(return_to_directory(start, a));
  EXPECT_EQ(fs::current_path(), a + "-moved");
#endif

  // Without a handle, the path.
  EXPECT_TRUE(return_to_directory({}, b));
  EXPECT_EQ(fs::current_path(), b);

  // A handle that no longer works falls back to the path.
#ifdef _WIN32
  // Windows gives a closed handle's value to the next object it opens; a
  // handle that no longer works is one that never did.
  DirectoryHandle stale{0};
#else
  DirectoryHandle stale = start;
#endif
  close_directory(start);
  EXPECT_EQ(start, DirectoryHandle{});
  fs::current_path("/");
  EXPECT_TRUE(return_to_directory(stale, b));
  EXPECT_EQ(fs::current_path(), b);

  // Nothing to return to, or nowhere that can be entered.
  EXPECT_FALSE(return_to_directory({}, std::nullopt));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(return_to_directory(stale, dir_ + "/missing"));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(fs::current_path(), b);
}

}  // namespace
