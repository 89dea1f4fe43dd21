// Helpers shared by the unit tests.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#endif

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "roadmap/dirtree.h"

/// Every node below `root` in chain order, depth first, as the names on
/// its way down joined by "/", with "=" and the description when it has one.
inline std::vector<std::string> dump(const DirNode& root) {
  std::vector<std::string> out;
  std::vector<std::pair<const DirNode*, std::string>> todo;  // next node, its parent's path
  if (root.first_child) todo.emplace_back(root.first_child, "");
  while (!todo.empty()) {
    auto [node, above] = todo.back();
    todo.pop_back();
    std::string path = above + "/" + std::string(node->name);
    out.push_back(node->description ? path + "=" + std::string(*node->description) : path);
    if (node->next_sibling) todo.emplace_back(node->next_sibling, above);
    if (node->first_child) todo.emplace_back(node->first_child, path);
  }
  return out;
}

/// The bytes of the file `name`, as they are; empty when it cannot be read.
inline std::string contents(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

/// The names in the directory `dir`, sorted.
inline std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

/// `text` as a file in text mode stores it: each line feed after a
/// carriage return.
inline std::string crlf(std::string_view text) {
  std::string stored;
  for (char c : text) {
    if (c == '\n') stored += '\r';
    stored += c;
  }
  return stored;
}

/// Creates a directory of a new name below the system's temporary
/// directory and returns its path; empty when none could be made.
inline std::string make_scratch_directory() {
  std::random_device random;
  for (int tries = 0; tries < 100; ++tries) {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("tvk-unit-" + std::to_string(random()));
    std::error_code ec;
    if (std::filesystem::create_directory(dir, ec)) return dir.string();
  }
  return "";
}

/// The line end of the standard streams: Windows programs write them as
/// text, with CR LF.
#ifdef _WIN32
inline const std::string console_line_end = "\r\n";
#else
inline const std::string console_line_end = "\n";
#endif

/// Sends standard output to a file from construction to take(), which
/// returns the bytes that reached it as they are. (GoogleTest's capture
/// reads them back in text mode on Windows, where CR LF would become LF.)
/// The file is opened as a pipe or a console is at the start: in text mode.
class StandardOutputCapture {
 public:
  explicit StandardOutputCapture(std::string path) : path_(std::move(path)) {
    std::fflush(stdout);
    saved_ = dup(1);
    int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (saved_ < 0 || fd < 0 || dup2(fd, 1) < 0) ADD_FAILURE() << "cannot capture standard output";
    if (fd >= 0) close(fd);
  }
  std::string take() {
    std::fflush(stdout);
    if (saved_ >= 0) {
      dup2(saved_, 1);
      close(saved_);
      saved_ = -1;
    }
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  ~StandardOutputCapture() { take(); }

 private:
  std::string path_;
  int saved_ = -1;
};

/// True while standard output is open.
inline bool standard_output_is_open() {
#ifdef _WIN32
  return _get_osfhandle(1) != -1;
#else
  return fcntl(STDOUT_FILENO, F_GETFD) != -1;
#endif
}

/// A fresh directory, removed with what is in it; the current directory
/// is restored on the way out, since the disk check moves it.
class ScratchDir : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_cwd_ = std::filesystem::current_path();
    dir_ = make_scratch_directory();
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    std::filesystem::current_path(saved_cwd_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string dir_;

 private:
  std::filesystem::path saved_cwd_;
};

/// A copy of `text` in a heap block of exactly its size: a scan that reads
/// past the end of its line shows in a sanitizer build.
class ExactCopy {
 public:
  explicit ExactCopy(std::string_view text)
      : bytes_(std::make_unique<char[]>(text.size())), size_(text.size()) {
    text.copy(bytes_.get(), text.size());
  }
  std::string_view view() const { return {bytes_.get(), size_}; }

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t size_;
};
