// Replacing a roadmap file on Windows: the hidden new file and its name,
// what the replacement keeps of the old file, the leftover of an ended run,
// and a file written in place, which no other program may write meanwhile.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/file.h"
#include "platform/roadmap_file.h"
#include "platform/roadmap_file_win32.h"
#include "unit_support.h"

namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void put(const fs::path& name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
}

/// Writes `bytes` into the open roadmap file.
void write_all(RoadmapFile& roadmap, const std::string& bytes) {
  ASSERT_EQ(write_file(roadmap.file, bytes.data(), bytes.size()),
            static_cast<std::ptrdiff_t>(bytes.size()));
}

DWORD attributes_of(const fs::path& name) { return GetFileAttributesW(name.c_str()); }

/// True when another program may open `name` for writing now.
bool others_may_write(const fs::path& name) {
  HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

using RoadmapFileWin32 = ScratchDir;

TEST_F(RoadmapFileWin32, NewFileIsHiddenBesideTheOldUnderItsNameAndTakesItsAttributes) {
  fs::current_path(dir_);
  struct Case {
    const char* what;
    DWORD before;  ///< the old file's attributes; 0: there is none
    bool hidden;   ///< the roadmap is hidden afterwards
  };
  const Case cases[] = {
      {"no old file", 0, false},
      {"a plain old file", FILE_ATTRIBUTE_NORMAL, false},
      {"a hidden old file", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE, true},
      {"a system file", FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ec;
    fs::remove("map.txt", ec);
    if (c.before) {
      put("map.txt", "old\r\n");
      ASSERT_TRUE(SetFileAttributesW(L"map.txt", c.before));
    }
    RoadmapFile roadmap;
    ASSERT_TRUE(open_roadmap_file("map.txt", roadmap));
    EXPECT_EQ(roadmap.unfinished, ".map.txt.tvk");
    const DWORD unfinished = attributes_of(".map.txt.tvk");
    ASSERT_NE(unfinished, INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(unfinished & FILE_ATTRIBUTE_HIDDEN);
    write_all(roadmap, "new\r\n");
    ASSERT_TRUE(finish_roadmap_file(roadmap));
    EXPECT_EQ(contents("map.txt"), "new\r\n");
    EXPECT_EQ((attributes_of("map.txt") & FILE_ATTRIBUTE_HIDDEN) != 0, c.hidden)
        << std::hex << attributes_of("map.txt");
    EXPECT_FALSE(fs::exists(".map.txt.tvk"));
    SetFileAttributesW(L"map.txt", FILE_ATTRIBUTE_NORMAL);
  }
}

TEST_F(RoadmapFileWin32, NewFileNameIsCutToFitTheSystemsLimit) {
  fs::current_path(dir_);
  const std::string name = std::string(250, 'm') + ".txt";  // 254 characters
  RoadmapFile roadmap;
  ASSERT_TRUE(open_roadmap_file(name, roadmap));
  EXPECT_EQ(roadmap.unfinished, "." + name.substr(0, 250) + ".tvk");
  write_all(roadmap, "new\r\n");
  ASSERT_TRUE(finish_roadmap_file(roadmap));
  EXPECT_EQ(contents(name), "new\r\n");
}

TEST_F(RoadmapFileWin32, LeftoverIsRemovedAndARunningRunsFileIsNot) {
  fs::current_path(dir_);
  put("map.txt", "old\r\n");
  // What an ended run left: it goes.
  put(".map.txt.tvk", "half a roadmap");
  RoadmapFile first;
  ASSERT_TRUE(open_roadmap_file("map.txt", first));
  write_all(first, "first\r\n");
  // While the first run writes, its file cannot be deleted by anyone.
  EXPECT_FALSE(DeleteFileW(L".map.txt.tvk"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  ASSERT_TRUE(finish_roadmap_file(first));
  EXPECT_EQ(contents("map.txt"), "first\r\n");
  EXPECT_FALSE(fs::exists(".map.txt.tvk"));
}

TEST_F(RoadmapFileWin32, AbandonedAndUnfinishedFilesGo) {
  fs::current_path(dir_);
  put("map.txt", "old\r\n");
  RoadmapFile roadmap;
  ASSERT_TRUE(open_roadmap_file("map.txt", roadmap));
  write_all(roadmap, "half");
  abandon_roadmap_file(roadmap);
  EXPECT_EQ(contents("map.txt"), "old\r\n");
  EXPECT_FALSE(fs::exists(".map.txt.tvk"));
  EXPECT_EQ(roadmap.file, no_file);

  // The way out of memory: the file is marked, and goes at its close.
  ASSERT_TRUE(open_roadmap_file("map.txt", roadmap));
  remove_unfinished_roadmap();
  abandon_roadmap_file(roadmap);
  EXPECT_FALSE(fs::exists(".map.txt.tvk"));
  EXPECT_EQ(contents("map.txt"), "old\r\n");
}

TEST_F(RoadmapFileWin32, FileWithOtherLinksIsWrittenInPlaceAndNoOneElseWritesItMeanwhile) {
  fs::current_path(dir_);
  put("map.txt", "an old roadmap, longer than the new\r\n");
  ASSERT_TRUE(CreateHardLinkW(L"other.txt", L"map.txt", nullptr));
  RoadmapFile roadmap;
  ASSERT_TRUE(open_roadmap_file("map.txt", roadmap));
  EXPECT_TRUE(roadmap.unfinished.empty());
  EXPECT_FALSE(others_may_write("map.txt"));
  EXPECT_FALSE(others_may_write("other.txt"));
  write_all(roadmap, "new\r\n");
  ASSERT_TRUE(finish_roadmap_file(roadmap));
  EXPECT_TRUE(others_may_write("map.txt"));
  EXPECT_EQ(contents("other.txt"), "new\r\n");
}

TEST_F(RoadmapFileWin32, ReplacedFileKeepsItsAccessList) {
  fs::current_path(dir_);
  put("map.txt", "old\r\n");
  // An access list of its own, as a sysop sets one: the owner alone, not
  // inherited from the folder.
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  char user_buffer[256];
  DWORD size = 0;
  ASSERT_TRUE(GetTokenInformation(token, TokenUser, user_buffer, sizeof user_buffer, &size));
  CloseHandle(token);
  PSID user = reinterpret_cast<TOKEN_USER*>(user_buffer)->User.Sid;
  char acl_buffer[256];
  PACL acl = reinterpret_cast<PACL>(acl_buffer);
  ASSERT_TRUE(InitializeAcl(acl, sizeof acl_buffer, ACL_REVISION));
  ASSERT_TRUE(AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, user));
  SECURITY_DESCRIPTOR sd;
  ASSERT_TRUE(InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION));
  ASSERT_TRUE(SetSecurityDescriptorDacl(&sd, TRUE, acl, FALSE));
  ASSERT_TRUE(SetFileSecurityW(L"map.txt", DACL_SECURITY_INFORMATION, &sd));
  auto access_list = [](const wchar_t* name) {
    DWORD needed = 0;
    GetFileSecurityW(name, DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
    std::string descriptor(needed, '\0');
    EXPECT_TRUE(
        GetFileSecurityW(name, DACL_SECURITY_INFORMATION, descriptor.data(), needed, &needed));
    BOOL present = FALSE, defaulted = FALSE;
    PACL list = nullptr;
    EXPECT_TRUE(GetSecurityDescriptorDacl(descriptor.data(), &present, &list, &defaulted));
    return list ? std::string(reinterpret_cast<const char*>(list), list->AclSize) : std::string();
  };
  const std::string before = access_list(L"map.txt");
  ASSERT_FALSE(before.empty());

  RoadmapFile roadmap;
  ASSERT_TRUE(open_roadmap_file("map.txt", roadmap));
  write_all(roadmap, "new\r\n");
  ASSERT_TRUE(finish_roadmap_file(roadmap));
  EXPECT_EQ(contents("map.txt"), "new\r\n");
  EXPECT_EQ(access_list(L"map.txt"), before);
}

}  // namespace

namespace {

using RoadmapFileWin32Death = ScratchDir;

TEST_F(RoadmapFileWin32Death, ConsoleEventsDuringTheWriteRemoveTheNewFile) {
  // wine delivers a Ctrl-C typed at its terminal (replace_windows_test.cpp)
  // but neither Ctrl-Break nor a closed console window: the handler is
  // called here as the system calls it. The program ends as one ended by
  // Ctrl-C ends, and the new file goes; the old roadmap stays.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  fs::current_path(dir_);
  put("map.txt", "old\r\n");
  for (DWORD event : {CTRL_C_EVENT, CTRL_BREAK_EVENT, CTRL_CLOSE_EVENT}) {
    SCOPED_TRACE(event);
    EXPECT_EXIT(
        {
          RoadmapFile roadmap;
          if (!open_roadmap_file("map.txt", roadmap)) std::_Exit(3);
          write_file(roadmap.file, "half", 4);
          end_roadmap_on_console_event(event);
          std::_Exit(4);
        },
        ::testing::ExitedWithCode(static_cast<int>(STATUS_CONTROL_C_EXIT)), "");
    EXPECT_EQ(contents("map.txt"), "old\r\n");
    EXPECT_FALSE(fs::exists(".map.txt.tvk"));
  }
  // With no new file open, the next handler ends the program.
  EXPECT_FALSE(end_roadmap_on_console_event(CTRL_C_EVENT));
}

}  // namespace
