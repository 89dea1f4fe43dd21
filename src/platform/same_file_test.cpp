#include "platform/same_file.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "unit_support.h"

namespace {

class SameExistingFile : public ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    if (HasFatalFailure()) return;
    list = dir_ + "/filedirg.000";
    touch(list);
  }
  static void touch(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr) << path;
    std::fclose(f);
  }
  std::string list;
};

TEST_F(SameExistingFile, EveryNameOfTheFileIsTheFile) {
  std::filesystem::create_directory(dir_ + "/sub");
  std::filesystem::create_hard_link(list, dir_ + "/hard");
  std::vector<std::string> names = {list, dir_ + "/./filedirg.000", dir_ + "//filedirg.000",
                                    dir_ + "/sub/../filedirg.000", dir_ + "/hard"};
#ifndef _WIN32
  // The C++ runtime for Windows makes no symbolic links (Windows makes
  // them only with a privilege).
  std::filesystem::create_symlink("filedirg.000", dir_ + "/soft");
  std::filesystem::create_symlink("soft", dir_ + "/soft2");
  names.push_back(dir_ + "/soft");
  names.push_back(dir_ + "/soft2");
#endif
  for (const std::string& name : names) {
    EXPECT_TRUE(same_existing_file(name, list)) << name;
    EXPECT_TRUE(same_existing_file(list, name)) << name;
  }
  // Relative to the current directory, as the program's names are.
  std::filesystem::current_path(dir_ + "/sub");
  EXPECT_TRUE(same_existing_file("../filedirg.000", list));
#ifndef _WIN32
  EXPECT_TRUE(same_existing_file("../hard", "../soft"));
#else
  EXPECT_TRUE(same_existing_file("..\\hard", "../FILEDIRG.000"));  // either separator, any case
#endif
}

TEST_F(SameExistingFile, OtherFilesAndMissingNamesAreNot) {
  touch(dir_ + "/other");
#ifndef _WIN32
  std::filesystem::create_symlink("missing", dir_ + "/dangling");
  EXPECT_FALSE(same_existing_file(dir_ + "/dangling", dir_ + "/dangling"));
#endif
  EXPECT_FALSE(same_existing_file(dir_ + "/other", list));
  // A copy is another file, whatever its bytes.
  std::filesystem::copy_file(list, dir_ + "/copy");
  EXPECT_FALSE(same_existing_file(dir_ + "/copy", list));
  // Names of nothing are not the same file, not even as each other.
  EXPECT_FALSE(same_existing_file(dir_ + "/missing", list));
  EXPECT_FALSE(same_existing_file(list, dir_ + "/missing"));
  EXPECT_FALSE(same_existing_file(dir_ + "/missing", dir_ + "/missing"));
  EXPECT_FALSE(same_existing_file("", ""));
}

}  // namespace
