// Replacing a roadmap file on POSIX systems: which files are replaced and
// which are written in place, and what a replacement keeps of the old file.
#include "platform/roadmap_file.h"

#include "unit_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

void put(const std::string& name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
}

struct stat stat_of(const std::string& name) {
  struct stat st {};
  EXPECT_EQ(stat(name.c_str(), &st), 0) << name;
  return st;
}

/// Writes `text` as a whole roadmap through `name`: opened, written, finished.
bool write_roadmap(const std::string& name, const std::string& text) {
  RoadmapFile roadmap;
  if (!open_roadmap_file(name, roadmap)) return false;
  EXPECT_EQ(write_file(roadmap.file, text.data(), text.size()),
            static_cast<std::ptrdiff_t>(text.size()));
  return finish_roadmap_file(roadmap);
}

using RoadmapFileTest = ScratchDir;

TEST_F(RoadmapFileTest, ReplacedOrWrittenInPlaceByWhatTheNameLeadsTo) {
  struct Case {
    const char* what;
    std::function<void(const std::string& dir)> make;  ///< makes "map" (and what it needs)
    const char* name;                                  ///< the name the roadmap is written through
    const char* target;                                ///< where the text lands
    bool in_place;                                     ///< the target keeps its inode
  };
  const std::vector<Case> cases = {
      {"a plain file", [](const std::string& d) { put(d + "/map", "old old old\n"); }, "map", "map",
       false},
      {"a missing file", [](const std::string&) {}, "map", "map", false},
      {"a link to a file: the link stays, its target is replaced",
       [](const std::string& d) {
         fs::create_directory(d + "/real");
         put(d + "/real/map", "old\n");
         fs::create_symlink("real/map", d + "/map");
       },
       "map", "real/map", false},
      {"a link to nothing: its target is made",
       [](const std::string& d) {
         fs::create_directory(d + "/real");
         fs::create_symlink("real/map", d + "/map");
       },
       "map", "real/map", false},
      {"a file with a second link: written in place, both names see it",
       [](const std::string& d) {
         put(d + "/map", "old old old\n");
         fs::create_hard_link(d + "/map", d + "/other");
       },
       "map", "other", true},
      {"a name through /dev/fd: written in place",
       [](const std::string& d) { put(d + "/map", "old old old\n"); }, "/dev/fd/N", "map", true},
      {"a name as long as the directory takes: the new file's name is cut to fit",
       [](const std::string& d) { put(d + "/" + std::string(255, 'm'), "old\n"); }, "mmm...",
       "mmm...", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string d = make_scratch_directory();
    ASSERT_FALSE(d.empty());
    c.make(d);
    fs::current_path(d);
    std::string name = c.name;
    const std::string target = c.target == std::string("mmm...") ? std::string(255, 'm') : c.target;
    if (name == "mmm...") name = target;
    int held = -1;
    if (name == "/dev/fd/N") {
      held = open("map", O_RDONLY);
      ASSERT_GE(held, 0);
      name = "/dev/fd/" + std::to_string(held);
    }
    struct stat before {};
    bool existed = stat(target.c_str(), &before) == 0;
    ASSERT_TRUE(write_roadmap(name, "new\n")) << std::strerror(errno);
    if (held >= 0) close(held);
    EXPECT_EQ(contents(target), "new\n");
    if (existed) {
      EXPECT_EQ(stat_of(target).st_ino == before.st_ino, c.in_place);
    }
    if (std::string(c.target).starts_with("real/")) {
      EXPECT_TRUE(fs::is_symlink(d + "/map"));
      EXPECT_EQ(names_in(d + "/real"), std::vector<std::string>{"map"});
    }
    for (const std::string& n : names_in(d)) EXPECT_EQ(n.find(".tvk"), std::string::npos) << n;
    fs::current_path("/");
    fs::remove_all(d);
  }

  // A device is written as it is.
  EXPECT_TRUE(write_roadmap("/dev/null", "new\n"));

  // A regular file under /dev is replaced like any other.
  std::string shm = "/dev/shm/tvk-unit-XXXXXX";
  if (mkdtemp(shm.data())) {
    put(shm + "/map", "old\n");
    const ino_t before = stat_of(shm + "/map").st_ino;
    EXPECT_TRUE(write_roadmap(shm + "/map", "new\n"));
    EXPECT_EQ(contents(shm + "/map"), "new\n");
    EXPECT_NE(stat_of(shm + "/map").st_ino, before);
    EXPECT_EQ(names_in(shm), std::vector<std::string>{"map"});
    fs::remove_all(shm);
  }
}

TEST_F(RoadmapFileTest, WhatStandsAtTheNewFilesNameAndIsNoLeftoverIsLeftAlone) {
  // Someone else's link, directory or FIFO of that name: the run writes
  // its roadmap under a name of its own, and neither follows, removes nor
  // waits for what it found.
  struct Case {
    const char* what;
    std::function<void(const std::string& at)> plant;
  };
  const std::string victim = dir_ + "/victim";
  const std::vector<Case> cases = {
      {"a link", [&](const std::string& at) { fs::create_symlink(victim, at); }},
      {"a directory", [](const std::string& at) { fs::create_directory(at); }},
      {"a FIFO", [](const std::string& at) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put(victim, "victim\n");
    put(dir_ + "/map", "old\n");
    c.plant(dir_ + "/.map.tvk");
    ASSERT_TRUE(write_roadmap(dir_ + "/map", "new\n")) << std::strerror(errno);
    EXPECT_EQ(contents(dir_ + "/map"), "new\n");
    EXPECT_EQ(contents(victim), "victim\n");
    EXPECT_EQ(names_in(dir_), (std::vector<std::string>{".map.tvk", "map", "victim"}));
    fs::remove_all(dir_ + "/.map.tvk");
  }
}

TEST_F(RoadmapFileTest, NewFileTakesTheOldOnesPermissionsOwnerAndGroup) {
  const std::string map = dir_ + "/map";
  put(map, "old\n");
  ASSERT_EQ(chmod(map.c_str(), 0640), 0);
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(map.c_str(), 65534, 65534), 0);
  }
  const struct stat before = stat_of(map);

  ASSERT_TRUE(write_roadmap(map, "new\n"));
  const struct stat after = stat_of(map);
  EXPECT_NE(after.st_ino, before.st_ino);  // a new file
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);

  // A new roadmap gets what any new file gets: the umask's bits.
  const mode_t saved = umask(027);
  ASSERT_TRUE(write_roadmap(dir_ + "/fresh", "new\n"));
  umask(saved);
  EXPECT_EQ(stat_of(dir_ + "/fresh").st_mode & 07777, 0640u);
}

TEST_F(RoadmapFileTest, AbandonedOrFailedRoadmapLeavesTheOldFileAndNothingElse) {
  const std::string map = dir_ + "/map";
  put(map, "old\n");
  {
    RoadmapFile roadmap;
    ASSERT_TRUE(open_roadmap_file(map, roadmap));
    ASSERT_EQ(write_file(roadmap.file, "new\n", 4), 4);
    EXPECT_EQ(names_in(dir_).size(), 2u);  // the old file and the new one
    EXPECT_EQ(contents(map), "old\n");     // readers see the old one meanwhile
    abandon_roadmap_file(roadmap);
  }
  EXPECT_EQ(contents(map), "old\n");
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"map"});
}

TEST_F(RoadmapFileTest, PermissionsDecideBetweenReplacedInPlaceAndNotWritten) {
  // As an unprivileged user, in a child process: a directory that the user
  // may not write holds a roadmap that the user may, which is written in
  // place; a read-only roadmap in a directory that the user may write is
  // not replaced.
  const std::string locked = dir_ + "/locked";
  fs::create_directory(locked);
  put(locked + "/map", "old old old\n");
  ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
  ASSERT_EQ(chmod((locked + "/map").c_str(), 0666), 0);
  ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
  const std::string read_only = dir_ + "/read-only";
  put(read_only, "old\n");
  ASSERT_EQ(chmod(read_only.c_str(), 0444), 0);
  const ino_t before = stat_of(locked + "/map").st_ino;
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
    if (geteuid() == 0) _exit(3);  // still privileged: nothing to show
    // A directory above the test's own, closed to others, stops the user
    // before the permissions under test are met.
    if (access(locked.c_str(), R_OK | X_OK) != 0) _exit(4);
    bool written = write_roadmap(locked + "/map", "new\n");
    bool created = write_roadmap(locked + "/other", "new\n");
    int created_error = errno;
    RoadmapFile roadmap;
    bool opened = open_roadmap_file(read_only, roadmap);
    int open_error = errno;
    _exit(written && !created && created_error == EACCES && !opened && open_error == EACCES &&
                  roadmap.file == no_file
              ? 0
              : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2 || WEXITSTATUS(status) == 3)
    GTEST_SKIP() << "no unprivileged user to run as";
  if (WEXITSTATUS(status) == 4) GTEST_SKIP() << "the unprivileged user cannot reach " << locked;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(contents(locked + "/map"), "new\n");
  EXPECT_EQ(stat_of(locked + "/map").st_ino, before);
  EXPECT_EQ(names_in(locked), std::vector<std::string>{"map"});
  EXPECT_EQ(contents(read_only), "old\n");
  EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"locked", "read-only"}));
  chmod(locked.c_str(), 0755);
}

}  // namespace
