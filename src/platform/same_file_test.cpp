#include "platform/same_file.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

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
  ASSERT_EQ(link(list.c_str(), (dir_ + "/hard").c_str()), 0);
  ASSERT_EQ(symlink("filedirg.000", (dir_ + "/soft").c_str()), 0);
  ASSERT_EQ(symlink("soft", (dir_ + "/soft2").c_str()), 0);
  for (const std::string& name : {list, dir_ + "/./filedirg.000", dir_ + "//filedirg.000",
                                  dir_ + "/sub/../filedirg.000", dir_ + "/hard", dir_ + "/soft",
                                  dir_ + "/soft2"}) {
    EXPECT_TRUE(same_existing_file(name, list)) << name;
    EXPECT_TRUE(same_existing_file(list, name)) << name;
  }
  // Relative to the current directory, as the program's names are.
  std::filesystem::current_path(dir_ + "/sub");
  EXPECT_TRUE(same_existing_file("../filedirg.000", list));
  EXPECT_TRUE(same_existing_file("../hard", "../soft"));
}

TEST_F(SameExistingFile, OtherFilesAndMissingNamesAreNot) {
  touch(dir_ + "/other");
  ASSERT_EQ(symlink("missing", (dir_ + "/dangling").c_str()), 0);
  EXPECT_FALSE(same_existing_file(dir_ + "/other", list));
  // A copy is another file, whatever its bytes.
  std::filesystem::copy_file(list, dir_ + "/copy");
  EXPECT_FALSE(same_existing_file(dir_ + "/copy", list));
  // Names of nothing are not the same file, not even as each other.
  EXPECT_FALSE(same_existing_file(dir_ + "/missing", list));
  EXPECT_FALSE(same_existing_file(list, dir_ + "/missing"));
  EXPECT_FALSE(same_existing_file(dir_ + "/missing", dir_ + "/missing"));
  EXPECT_FALSE(same_existing_file(dir_ + "/dangling", dir_ + "/dangling"));
  EXPECT_FALSE(same_existing_file("", ""));
}

}  // namespace
