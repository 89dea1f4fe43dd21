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
  const std::string a = fs::canonical(dir_).string() + "/a", b = fs::canonical(dir_).string() + "/b";
  fs::create_directories(a);
  fs::create_directories(b);
  fs::current_path(a);
  DirectoryHandle start = open_current_directory();
  ASSERT_NE(start, DirectoryHandle{});

  // The handle follows the directory where its path no longer leads.
  fs::current_path(b);
  fs::rename(a, a + "-moved");
  EXPECT_TRUE(return_to_directory(start, a));
  EXPECT_EQ(fs::current_path(), a + "-moved");

  // Without a handle, the path.
  EXPECT_TRUE(return_to_directory({}, b));
  EXPECT_EQ(fs::current_path(), b);

  // A handle that no longer works falls back to the path.
  DirectoryHandle stale = start;
  close_directory(start);
  EXPECT_EQ(start, DirectoryHandle{});
  fs::current_path("/");
  EXPECT_TRUE(return_to_directory(stale, b));
  EXPECT_EQ(fs::current_path(), b);

  // Nothing to return to, or nowhere that can be entered.
  EXPECT_FALSE(return_to_directory({}, std::nullopt));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(return_to_directory(stale, a));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(fs::current_path(), b);
}

}  // namespace
