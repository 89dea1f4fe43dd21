// Micro-benchmarks of the pieces that a large list's run time is made of:
// child lookup and insertion at several widths of one directory, the
// insertion of a list's paths in its order and in none, the filter and the
// list reader per line, and the roadmap writer per line. They explain
// bench/run.sh's figures; none of them is a test.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "app/options.h"
#include "dirlist/filter.h"
#include "dirlist/list_reader.h"
#include "platform/text_input.h"
#include "platform/text_output.h"
#include "roadmap/dirtree.h"
#include "roadmap/roadmap_writer.h"

namespace {

std::unique_ptr<DirNode> new_root() {
  auto root = std::make_unique<DirNode>();
  init_root_node(*root);
  return root;
}

std::string child_name(std::size_t i) { return "AREA" + std::to_string(i); }

/// A board-like list of `lines` lines: six levels, eight directories below
/// each one, every directory listed before its children, descriptions with
/// a line break and an access code.
std::string board_list(std::size_t lines) {
  std::string text;
  std::vector<std::size_t> digits(6, 0);
  std::size_t depth = 1;
  for (std::size_t n = 0; n < lines; ++n) {
    std::string vpath, dpath = "C:\\BBS";
    for (std::size_t level = 0; level < depth; ++level) {
      std::string name = "DIR" + std::to_string(digits[level]);
      vpath += "/" + name;
      dpath += "\\" + name;
    }
    text += vpath + " " + dpath + " 1 Files of area " + std::to_string(n) +
            (n % 3 ? "" : "@nfor DOS") + (n % 4 ? " @rall" : " @rSYSOP,JOHN") + "\n";
    // Next directory in depth-first order: go down while above level six,
    // else to the next sibling, climbing where eight are done.
    if (depth < 6) {
      digits[depth++] = 0;
      continue;
    }
    while (depth > 1 && digits[depth - 1] == 7) --depth;
    ++digits[depth - 1];
  }
  return text;
}

RunOptions roadmap_options() {
  RunOptions opts;
  set_default_options(opts);
  opts.roadmap_file = "roadmap.txt";
  opts.descriptions = true;
  return opts;
}

/// Looking up an existing child of a directory with `width` children.
void BM_FindChild(benchmark::State& state) {
  const auto width = static_cast<std::size_t>(state.range(0));
  auto root = new_root();
  std::vector<std::string> names;
  for (std::size_t i = 0; i < width; ++i) {
    names.push_back("/" + child_name(i));
    insert_virtual_path(*root, names.back(), std::nullopt);
  }
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(find_virtual_path(*root, names[i]));
    i = (i + 7919) % width;  // a stride, so the lookups wander over the chain
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_FindChild)->Arg(10)->Arg(1000)->Arg(100000);

/// Building one directory of `width` children from an empty tree, one
/// insertion per child, and taking it down again; per child.
void BM_InsertSiblings(benchmark::State& state) {
  const auto width = static_cast<std::size_t>(state.range(0));
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < width; ++i) paths.push_back("/" + child_name(i));
  for (auto _ : state) {
    auto root = new_root();
    for (const std::string& p : paths) insert_virtual_path(*root, p, std::nullopt);
    benchmark::DoNotOptimize(root->first_child);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * width));
}
BENCHMARK(BM_InsertSiblings)->Arg(10)->Arg(1000)->Arg(100000);

/// The virtual paths of a board-like list of `lines` lines, in its order.
std::vector<std::string> board_paths(std::size_t lines) {
  std::vector<std::string> paths;
  const std::string text = board_list(lines);
  for (std::size_t at = 0; at < text.size(); at = text.find('\n', at) + 1)
    paths.push_back(text.substr(at, text.find(' ', at) - at));
  return paths;
}

/// Inserting the paths of a board-like list, each sharing all but its last
/// components with the one before; per path. With Arg(1) the same paths in
/// a shuffled order, so each starts from the root.
void BM_InsertListPaths(benchmark::State& state) {
  std::vector<std::string> paths = board_paths(100000);
  if (state.range(0) != 0) std::shuffle(paths.begin(), paths.end(), std::mt19937(7919));
  for (auto _ : state) {
    auto root = new_root();
    for (const std::string& p : paths) insert_virtual_path(*root, p, "Files of the area");
    benchmark::DoNotOptimize(root->first_child);
    state.PauseTiming();
    root.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * paths.size()));
}
BENCHMARK(BM_InsertListPaths)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

/// The filter alone, on one list line of a typical shape.
void BM_FilterDescription(benchmark::State& state) {
  std::string_view line =
      "/FILES/UTIL/DOS C:\\BBS\\FILES\\UTIL\\DOS 1 Utilities for DOS@nPackers and tools @rall\n";
  std::optional<std::string> user;
  std::string description;
  for (auto _ : state) {
    benchmark::DoNotOptimize(filter_description(line, user, description));
    benchmark::DoNotOptimize(description);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_FilterDescription);

/// The filter as the reader calls it, over every line of a board-like list
/// held in memory; per line.
void BM_FilterLines(benchmark::State& state) {
  const std::string text = board_list(100000);
  std::vector<std::string_view> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at) + 1;
    const std::string_view line(text.data() + at, end - at);
    lines.push_back(line);
    at = end;
  }
  std::optional<std::string> user;
  std::string description;
  for (auto _ : state)
    for (std::string_view line : lines) {
      benchmark::DoNotOptimize(filter_description(line, user, description));
      benchmark::DoNotOptimize(description);
    }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * lines.size()));
}
BENCHMARK(BM_FilterLines);

/// The list reader over a board-like list held in memory: reading, filter,
/// insertion of every line; per line. The tree is taken down outside the
/// timing.
void BM_ReadList(benchmark::State& state) {
  const auto lines = static_cast<std::size_t>(state.range(0));
  const std::string text = board_list(lines);
  RunOptions opts = roadmap_options();
  for (auto _ : state) {
    auto root = new_root();
    TextInput in;
    open_text_input_memory(in, text);
    read_dir_list_from(in, opts, root.get());
    state.PauseTiming();
    root.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * lines));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadList)->Arg(100000)->Unit(benchmark::kMillisecond);

/// Takes a block as a write to a file would, and drops it, counting its
/// bytes.
std::size_t dropped_bytes = 0;
std::ptrdiff_t drop_block(FileHandle, const char*, std::size_t size) {
  dropped_bytes += size;
  return static_cast<std::ptrdiff_t>(size);
}

/// The roadmap writer over the tree of a board-like list, with and without
/// ANSI sequences, its blocks taken as a file would take them and dropped;
/// per node line.
void BM_WriteRoadmap(benchmark::State& state) {
  const std::size_t lines = 100000;
  const bool ansi = state.range(0) != 0;
  auto root = new_root();
  const std::string text = board_list(lines);
  for (std::size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
    const std::size_t end = text.find(' ', at);
    insert_virtual_path(*root, std::string_view(text).substr(at, end - at),
                        "Files of the area\nfor DOS");
  }
  dropped_bytes = 0;
  for (auto _ : state) {
    TextOutput out;
    out.file = standard_output_file();  // never written: the blocks are dropped
    out.write_block = drop_block;
    write_roadmap(out, *root, ansi);
    close_text_output(out);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * lines));
  state.SetBytesProcessed(static_cast<std::int64_t>(dropped_bytes));
}
BENCHMARK(BM_WriteRoadmap)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
