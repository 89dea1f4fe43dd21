// The directory operations on Windows: the board's code page, the drive
// of a path without one, and the lengths Windows takes.
#include <direct.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/disk.h"
#include "unit_support.h"

namespace {

namespace fs = std::filesystem;

/// The drive current when the program started (1 for A:), as the
/// directory operations remember it.
const int drive_at_start = _getdrive();

using DiskWin32 = ScratchDir;

TEST_F(DiskWin32, NamesAreReadInTheOemCodePage) {
  fs::current_path(dir_);
  // 0x81 and 0x9A: u and U with diaeresis in code page 437 and 850; the
  // ANSI code page 1252 has no character at 0x81 at all.
  ASSERT_TRUE(
      make_directory("\x81"
                     "ber"));
  ASSERT_TRUE(
      enter_directory("\x81"
                      "ber"));
  ASSERT_TRUE(make_directory("\x9a"));
  wchar_t oem[3] = {};
  ASSERT_EQ(MultiByteToWideChar(CP_OEMCP, 0, "\x81\x9a", 2, oem, 2), 2);
  if (GetOEMCP() == 437 || GetOEMCP() == 850) {
    EXPECT_EQ(oem[0], L'\u00fc');
    EXPECT_EQ(oem[1], L'\u00dc');
  }
  const fs::path made =
      fs::path(dir_) / (std::wstring(1, oem[0]) + L"ber") / std::wstring(1, oem[1]);
  EXPECT_TRUE(fs::is_directory(made)) << made.string();
  EXPECT_EQ(fs::current_path(), made.parent_path());

  // The current directory comes back in the same code page.
  std::string dir;
  ASSERT_TRUE(os2_current_directory(dir));
  EXPECT_TRUE(
      dir.ends_with("\\\x81"
                    "ber"))
      << dir;
}

TEST_F(DiskWin32, PathWithoutDriveIsOnTheDriveCurrentAtTheStart) {
  // The scratch directory lies in the temporary folder, on C: under wine;
  // the tests start where ctest runs them, on Z:.
  fs::current_path(dir_);
  const int scratch_drive = _getdrive();
  if (scratch_drive == drive_at_start) GTEST_SKIP() << "the temporary folder is on the start drive";
  ASSERT_TRUE(enter_directory("\\"));
  EXPECT_EQ(_getdrive(), drive_at_start);
  EXPECT_EQ(fs::current_path(), fs::current_path().root_path());

  // A drive form and a relative path are the system's.
  std::string on_scratch = std::string(1, static_cast<char>('A' + scratch_drive - 1)) + ":" +
                           fs::path(dir_).relative_path().string().insert(0, "\\");
  ASSERT_TRUE(enter_directory(on_scratch));
  EXPECT_EQ(_getdrive(), scratch_drive);
  ASSERT_TRUE(make_directory("sub"));
  ASSERT_TRUE(enter_directory("sub"));
  EXPECT_EQ(fs::current_path(), fs::path(dir_) / "sub");
}

TEST_F(DiskWin32, PathsLongerThanWindowsTakesAreRefused) {
  // Directories of ten characters below the scratch directory, then one
  // that brings the whole path to 247 characters: the longest that
  // Windows creates.
  fs::current_path(dir_);
  std::string path = fs::current_path().string();
  while (path.size() + 11 + 2 <= 247) {  // room left for "\\e" at least
    path += "\\" + std::string(10, 'd');
    ASSERT_TRUE(make_directory(path)) << path;
  }
  path += "\\" + std::string(247 - path.size() - 1, 'e');
  ASSERT_EQ(path.size(), 247u);
  EXPECT_TRUE(make_directory(path));
  EXPECT_TRUE(enter_directory(path));

  errno = 0;
  EXPECT_FALSE(make_directory("f"));  // 249 characters
  EXPECT_EQ(errno, ENAMETOOLONG);
  errno = 0;
  EXPECT_FALSE(enter_directory(std::string(20, 'g')));  // 268: more than a current directory takes
  EXPECT_EQ(errno, ENAMETOOLONG);
  EXPECT_EQ(fs::current_path().string(), path);
}

TEST_F(DiskWin32, BothFlavoursReadTheCurrentDirectoryWithoutItsDrive) {
  fs::current_path(dir_);
  std::string current, default_drive;
  ASSERT_TRUE(os2_current_directory(current));
  ASSERT_TRUE(dos_current_directory(default_drive));
  EXPECT_EQ(default_drive, current);
  EXPECT_EQ(current, fs::current_path().relative_path().string());  // no drive, no separator
}

}  // namespace

namespace {

TEST(DiskWin32Root, NetworkPathsHaveTheirServerAndShareAsRoot) {
  struct Case {
    const char* path;
    std::size_t root;
  };
  const Case cases[] = {
      {"\\\\SERVER\\SHARE\\FILES", 14},  // \\SERVER\SHARE
      {"//server/share/files", 14},
      {"\\\\SERVER\\\\SHARE\\FILES", 15},  // the run behind the server is part of it
      {"\\\\SERVER\\SHARE", 14},
      {"\\\\SERVER\\", 8},  // a server without a share
      {"\\\\SERVER", 8},
      {"\\\\\\SERVER\\SHARE", 0},  // three separators: no network path
      {"\\\\", 0},
      {"\\BOARD\\FILES", 0},
      {"C:\\BOARD", 0},
      {"FILES", 0},
      {"", 0},
      // A long path's volume, or its network share behind "UNC".
      {"\\\\?\\C:\\BOARD\\FILES", 6},  // \\?\C:
      {"\\\\?\\C:", 6},
      {"\\\\?\\UNC\\SERVER\\SHARE\\FILES", 20},  // \\?\UNC\SERVER\SHARE
      {"\\\\?\\unc\\server\\share", 20},
      {"\\\\?\\UNC\\SERVER", 14},
      {"\\\\?\\Volume{0}\\FILES", 13},
      {"\\\\?\\UNCLE\\FILES", 9},  // a volume named UNCLE
  };
  for (const Case& c : cases) EXPECT_EQ(disk_path_root_length(c.path), c.root) << c.path;
}

TEST(DiskWin32Root, LongPathsAreJoinedWithBackslashes) {
  EXPECT_EQ(disk_path_separator("\\\\?\\C:\\BOARD"), '\\');
  EXPECT_EQ(disk_path_separator("\\\\?\\UNC\\SERVER\\SHARE"), '\\');
  EXPECT_EQ(disk_path_separator("\\\\SERVER\\SHARE"), '/');
  EXPECT_EQ(disk_path_separator("C:\\BOARD"), '/');
  EXPECT_EQ(disk_path_separator("//?/C:/BOARD"), '/');  // "\\?\" with its backslashes only
}

}  // namespace
