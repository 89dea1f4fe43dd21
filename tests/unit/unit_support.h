// Helpers shared by the unit tests.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "roadmap/dirtree.h"

/// Every node below `root` in chain order, depth first, as the names on
/// its way down joined by "/", with "=" and the description when it has one.
inline std::vector<std::string> dump(const DirNode& root) {
  std::vector<std::string> out;
  std::vector<std::pair<const DirNode*, std::string>> todo;  // next node, its parent's path
  if (root.first_child) todo.emplace_back(root.first_child.get(), "");
  while (!todo.empty()) {
    auto [node, above] = todo.back();
    todo.pop_back();
    std::string path = above + "/" + std::string(node->name);
    out.push_back(node->description ? path + "=" + std::string(*node->description) : path);
    if (node->next_sibling) todo.emplace_back(node->next_sibling.get(), above);
    if (node->first_child) todo.emplace_back(node->first_child.get(), path);
  }
  return out;
}

/// A fresh directory, removed with what is in it; the current directory
/// is restored on the way out, since the disk check moves it.
class ScratchDir : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_cwd_ = std::filesystem::current_path();
    std::string pattern = (std::filesystem::temp_directory_path() / "tvk-unit-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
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
