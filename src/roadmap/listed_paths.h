// Inserting a list's virtual paths one after another, each from the
// directory it shares with the path before it, or from its parent found by
// the parent's whole path.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/memory.h"
#include "roadmap/path_hash.h"

struct DirNode;

/// Every directory that the insertion of a list has made, by its whole
/// path (without the path's first byte, which is a separator whatever it
/// is). A list appended to for years names a new directory below one
/// listed far before: the table tells in one probe that the directory is
/// new and finds its parent, where a search would go down every level from
/// the root through nodes that no cache holds any more. An open-addressing
/// table. A slot keeps no key of its own: a filed node's name is a view
/// into a copy of its whole path that lives as long as the tree, so the
/// path is the `size` bytes that end where the name ends.
struct PathTable {
  struct Slot {
    DirNode* node = nullptr;  ///< null: free
    std::uint32_t hash = 0;
    std::uint32_t size = 0;  ///< of the path
  };
  /// At most seven tenths full, of any size (a hash picks its slot by
  /// multiplication, not by a mask); tens of megabytes for a large list,
  /// probed at random, so in huge pages.
  std::vector<Slot, LargeBlockAllocator<Slot>> slots;
  std::size_t count = 0;
  /// Directories made by the last line, filed at the start of the next one:
  /// their slots are fetched into the cache meanwhile.
  std::vector<Slot> pending;
  /// Whether the table is filled and kept. A list whose lines come grouped
  /// never needs it (a board list searches about 0.4 directories off the
  /// last path per directory it makes); it is filled with the whole tree
  /// once those searches pass twice the number of directories made, and
  /// a few dozen, which a small list in no order reaches too.
  bool in_use = false;
  std::size_t far_searches = 0;  ///< searches for directories off the last path
  std::size_t made = 0;          ///< directories made
  /// False once a path too long for a slot was inserted: from then on the
  /// table cannot tell that a directory is new, and is not used.
  bool complete = true;
};

/// What the insertion of one list keeps from line to line. A board lists a
/// directory's subdirectories right behind it, so consecutive paths share
/// all but their last components; the next insertion starts below the
/// deepest directory the two paths share. Nodes are never removed while the
/// list is read, so the pointers stay valid.
struct ListedPaths {
  /// The last path inserted without the table, which finds every
  /// directory by its path once it is used. Both buffers only grow: a line
  /// rewrites the bytes and components behind those it shares with the
  /// last path, and nothing is resized or appended line by line.
  std::string text;           ///< the last path without its first byte, in its first `text_size` bytes
  std::size_t text_size = 0;
  struct Level {
    std::size_t end;  ///< where the component ends in `text`
    DirNode* node;    ///< the node it names
  };
  std::vector<Level> levels;  ///< the last path's components in its first `depth`
  std::size_t depth = 0;
  /// Where the last path's components end, as bits (bit i: a "/" at byte
  /// i of `text`, or the path's end), for a path short enough for one
  /// mask; 0 for any other.
  std::uint64_t ends = 0;
  /// For a component of the last path that ends at byte i below 64, the
  /// number of its level plus one: how many levels a path keeps that
  /// shares the last one's components up to there.
  std::array<std::uint8_t, 64> levels_to{};
  /// The directories with an index of their children that insertion left
  /// last, the one left longest ago at `left_next` once all are filled. A
  /// board goes back to a directory it left a few lines before, with a
  /// line repeated, far more often than later: a directory is told to the
  /// tree as left (leave_directory) only once it drops out of these.
  std::array<DirNode*, 64> left{};
  std::size_t left_next = 0;
  PathTable table;
  /// The cuts of a path that the table inserts, for a line that did not
  /// wait in the queue with its own.
  std::vector<PathCut> table_cuts;
  /// The size of the whole list in bytes (0: unknown) and the bytes of it
  /// read so far, both kept by the reader. A long list in no order fills
  /// the table early; from the share of the list read so far it is made
  /// large enough for the whole list, rather than grown step by step, each
  /// step moving every slot into fresh memory.
  std::uint64_t list_bytes = 0;
  std::uint64_t bytes_read = 0;
  /// Whether a directory's large index of children was made large enough
  /// for the whole list: done for the first one only.
  bool wide_sized = false;

  /// A line waiting for its insertion while the table is used, or while
  /// lines go into a directory whose index of children is too large for
  /// the cache. With the table, the slots of its path and its parent's,
  /// then their nodes, then their paths and the parent's last child are
  /// fetched into the cache while later lines arrive; without it, the slot
  /// of the parent's index where the search starts. The misses of several
  /// lines then overlap instead of following one another.
  struct Queued {
    /// The path, then the description, in one buffer kept from line to
    /// line: two copies of a few dozen bytes, without a string's upkeep.
    std::unique_ptr<char[]> bytes;
    std::size_t room = 0;  ///< of `bytes`
    std::size_t path_size = 0;
    std::size_t description_size = 0;
    bool has_description = false;
    /// With the table, where each component ends in the path without its
    /// first byte, and the hash of the path up to each end: computed when
    /// the line comes, for the probes that fetch ahead, and used again by
    /// its insertion. Empty without the table.
    std::vector<PathCut> cuts;
    /// With the table, what the slots of the path and of its parent's path
    /// most likely held one line after it came (node null: none found).
    PathTable::Slot ahead[2];
  };
  static constexpr std::size_t queue_size = 3;  ///< lines in flight before the line at hand
  Queued queue[queue_size + 1];
  std::size_t queue_first = 0;  ///< the oldest waiting line
  std::size_t queued = 0;
};

/// Inserts `path` below `root` as insert_virtual_path does, starting from
/// the deepest directory of `path` that `listed` knows, and makes it the
/// last path; the insertion may wait for a few later lines or the call of
/// finish_listed_paths. Every path handed to one `listed` goes below the
/// same root, and nothing else inserts below that root meanwhile.
void insert_listed_path(DirNode& root, std::string_view path,
                        const std::optional<std::string_view>& description, ListedPaths& listed);

/// Inserts the paths that still wait, in the order they came.
void finish_listed_paths(DirNode& root, ListedPaths& listed);
