// The hashes of a path's prefixes: the same for the same bytes however they
// are reached, and different for different bytes.
#include "roadmap/path_hash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

/// The hash of `path` as a path of its own: its last prefix is itself.
std::uint64_t hash_alone(std::string_view path) {
  std::vector<PathCut> cuts;
  cut_and_hash_path(path, cuts);
  return cuts.back().hash;
}

/// A name of `size` bytes, with bytes next to "/" in value ('.', '0', and
/// "/" with its top bit set), so that a sloppy search for "/" in a word
/// takes one of them for one.
std::string name(std::size_t size, char first) {
  const std::string fill = ".0\xaf";
  std::string text(1, first);
  for (std::size_t i = 1; i < size; ++i) text += fill[i % fill.size()];
  return text.substr(0, size);
}

/// Components of every length up to seventeen behind a first component of
/// every length up to seventeen, so that each "/" and each end lies at
/// every place of a word; with a third component, and long enough paths to
/// go past sixty-four bytes. Each prefix's hash from the one pass over the
/// path must be the hash of the prefix alone (which reads none of the
/// bytes behind it), the one that goes on from the state of the prefix
/// before as the tree's paths are hashed when the table is filled, and the
/// one of the same bytes with other bytes behind them. The 1,600 and more
/// distinct prefixes differ in every byte of a word, and their hashes'
/// upper halves, which the table probes with, must all differ: by chance
/// two would be equal once in some three thousand such sets.
TEST(CutAndHashPath, EveryPrefixHashesAsThePathItIs) {
  std::vector<std::string> paths;
  std::unordered_set<std::string> prefixes;
  std::unordered_set<std::uint32_t> uppers;
  for (std::size_t a = 0; a <= 17; ++a)
    for (std::size_t b = 0; b <= 17; ++b) {
      const std::string two = name(a, 'a') + "/" + name(b, 'b');
      paths.push_back(two);
      paths.push_back(two + "/" + name(17 - b, 'c'));
      paths.push_back(two + "/" + name(40 + a, 'd') + "/" + name(b + 60, 'e') + "/");
    }
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    std::vector<PathCut> cuts = {{7, 42}};  // kept: the pass appends
    cut_and_hash_path(path, cuts);
    ASSERT_GE(cuts.size(), 2u);
    EXPECT_EQ(cuts[0].end, 7u);
    EXPECT_EQ(cuts[0].hash, 42u);

    PathHashState hashing;
    std::size_t begin = 0;
    for (std::size_t i = 1; i < cuts.size(); ++i) {
      const std::size_t end = cuts[i].end;
      const std::uint64_t hash = cuts[i].hash;
      ASSERT_LE(end, path.size());
      EXPECT_EQ(path.find('/', begin), i + 1 < cuts.size() ? end : std::string::npos);
      const std::string prefix = path.substr(0, end);
      EXPECT_EQ(hash, hash_alone(prefix)) << end;
      if (prefixes.insert(prefix).second) uppers.insert(static_cast<std::uint32_t>(hash >> 32));
      EXPECT_EQ(hash, extend_path_hash(hashing, prefix)) << end;
      // The prefix followed by other bytes than in the path, in the
      // same word and beyond it.
      const std::string other = prefix + "/xyz\xff\x01z12345678/";
      std::vector<PathCut> other_cuts;
      cut_and_hash_path(other, other_cuts);
      EXPECT_EQ(other_cuts[i - 1].end, end);
      EXPECT_EQ(other_cuts[i - 1].hash, hash) << end;
      begin = end + 1;
    }
    EXPECT_EQ(cuts.back().end, path.size());
    PathHashState fresh;
    EXPECT_EQ(cuts.back().hash, extend_path_hash(fresh, path));
  }
  EXPECT_GT(prefixes.size(), 1500u);
  EXPECT_EQ(uppers.size(), prefixes.size());
  // Paths that differ only by zeros at their end.
  EXPECT_NE(hash_alone(""), hash_alone(std::string(1, '\0')));
  EXPECT_NE(hash_alone("a"), hash_alone(std::string("a\0", 2)));
  EXPECT_NE(hash_alone("abcdefgh"), hash_alone(std::string("abcdefgh\0", 9)));
}

}  // namespace
