// Fuzzes the whole roadmap in memory: list bytes through the text reader,
// the list reader, the filter and the tree, then the roadmap file's bytes.
//
// Input: one flag byte (bit 0: -d, bit 1: -A, bit 2: -a, bit 3: -f), then
// the user name up to a NUL byte when -a is set, then the start path up to
// a NUL byte when -f is set, then the bytes of the list file.
#include <algorithm>
#include <string>
#include <utility>

#include "app/banner.h"
#include "app/options.h"
#include "app/run.h"
#include "dirlist/filter.h"
#include "dirlist/list_reader.h"
#include "fuzz_check.h"
#include "platform/text_input.h"
#include "platform/text_output.h"
#include "roadmap/dirtree.h"
#include "roadmap/roadmap_writer.h"

namespace {

/// The list file as text mode reads it: the first Ctrl-Z ends it, every
/// carriage return is dropped, and a UTF-8 byte-order mark at the very
/// start is no part of it.
std::string text_mode(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  std::string text(bytes.substr(0, bytes.find('\x1a')));
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

/// The lines that the text reader hands out, checked against the text:
/// split after each line feed, each cut at its first NUL byte.
std::vector<std::string> read_lines(std::string_view bytes) {
  TextInput in;
  open_text_input_memory(in, bytes);
  std::vector<std::string> lines;
  std::string_view line;
  while (read_text_line(in, line)) lines.emplace_back(line);
  const std::string text = text_mode(bytes);
  std::vector<std::string> expected;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t nl = text.find('\n', at);
    const std::size_t end = nl == std::string::npos ? text.size() : nl + 1;
    const std::string whole = text.substr(at, end - at);
    expected.push_back(whole.substr(0, whole.find('\0')));
    at = end;
  }
  require(lines == expected, "the lines hold the text, all of it, in order, each up to a NUL");
  return lines;
}

/// The nodes below `start` in pre-order.
std::vector<const DirNode*> nodes_below(const DirNode& start) {
  std::vector<const DirNode*> order;
  std::vector<const DirNode*> todo;
  if (start.first_child) todo.push_back(start.first_child);
  while (!todo.empty()) {
    const DirNode* n = todo.back();
    todo.pop_back();
    order.push_back(n);
    if (n->next_sibling) todo.push_back(n->next_sibling);
    if (n->first_child) todo.push_back(n->first_child);
  }
  return order;
}

std::string spaces_to_column(std::size_t width) {
  return width < 40 ? std::string(40 - width, ' ') : std::string();
}

/// The roadmap body without colour, drawn a second way: every node carries
/// its ancestors' glyphs down with it.
std::string plain_body(const DirNode& start) {
  if (!start.first_child) return {};
  std::string body = std::string(start.name) + "\n";
  std::vector<std::pair<const DirNode*, std::string>> todo;
  todo.emplace_back(start.first_child, "");
  while (!todo.empty()) {
    auto [n, ancestors] = std::move(todo.back());
    todo.pop_back();
    bool next = n->next_sibling != nullptr;
    body += ancestors + (next ? "|- " : "`- ") + std::string(n->name);
    if (has_description(*n)) {
      body += spaces_to_column(ancestors.size() + 3 + n->name.size());
      std::string cont = ancestors + (!next ? "    " : n->first_child ? "|  |    " : "|  ");
      for (char c : n->description) {
        if (c == '\n')
          body += "\n" + cont + spaces_to_column(cont.size());
        else
          body += c;
      }
    }
    body += "\n";
    if (next) todo.emplace_back(n->next_sibling, ancestors);
    if (n->first_child) todo.emplace_back(n->first_child, ancestors + (next ? "|  " : "   "));
  }
  return body;
}

/// `text` without the colour sequences that -A writes.
std::string without_colour(std::string_view text) {
  static const std::string_view sequences[] = {"\x1b[0m", "\x1b[1m", "\x1b[1;36m", "\x1b[36m"};
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    bool skipped = false;
    for (std::string_view s : sequences) {
      if (text.substr(i, s.size()) == s) {
        i += s.size();
        skipped = true;
        break;
      }
    }
    if (!skipped) out += text[i++];
  }
  return out;
}

/// Checks the CR LF line ends of a text-mode file and returns its text with
/// line feeds alone.
std::string from_text_mode(std::string_view bytes) {
  std::string text;
  for (;;) {
    std::size_t nl = bytes.find('\n');
    if (nl == std::string_view::npos) break;
    require(nl > 0 && bytes[nl - 1] == '\r', "every line feed is preceded by a carriage return");
    text.append(bytes.substr(0, nl - 1));
    text += '\n';
    bytes.remove_prefix(nl + 1);
  }
  text.append(bytes);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view bytes = input_bytes(data, size);
  unsigned flags = static_cast<unsigned char>(bytes[0]);
  bytes.remove_prefix(1);

  RunOptions opts;
  set_default_options(opts);
  opts.list_file = "filedirg.000";
  opts.roadmap_file = "roadmap";
  opts.descriptions = flags & 1;
  opts.ansi = flags & 2;
  if (flags & 4) opts.access_user = std::string(take_field(bytes));
  if (flags & 8) opts.start_path = std::string(take_field(bytes));

  std::vector<std::string> lines = read_lines(bytes);

  DirNode root;
  init_root_node(root);
  TextInput in;
  open_text_input_memory(in, bytes);
  const bool utf16 = bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF");
  require(read_dir_list_from(in, opts, &root) != utf16, "only a UTF-16 list is not read");
  require(opts.tree == &root, "the reader stores the root");
  if (utf16) {
    require(!root.first_child, "nothing of a UTF-16 list enters the tree");
    return 0;
  }

  // Every admitted line's directory is in the tree.
  for (const std::string& raw : lines) {
    std::string_view line = raw;
    std::size_t end = 0;
    while (end < line.size() && !is_blank_byte(line[end])) ++end;
    std::string_view path = line.substr(0, end);
    if (path.empty() || path == "/") continue;
    std::string description;
    if (filter_description(line, opts.access_user, description))
      require(find_virtual_path(root, path) != nullptr,
              "an admitted line's directory is in the tree");
  }
  std::vector<const DirNode*> all = nodes_below(root);
  for (const DirNode* n : all)
    require(has_description(*n) == opts.descriptions, "nodes have descriptions exactly with -d");

  // The start node, chosen before the run renames it.
  const DirNode* start = &root;
  std::string start_name = "/";
  if (opts.start_path) {
    if (const DirNode* found = find_virtual_path(root, *opts.start_path)) {
      start = found;
      start_name = *opts.start_path;
    }
  }
  std::vector<const DirNode*> shown = nodes_below(*start);
  std::size_t expected_lines = 0;
  if (!shown.empty()) {
    expected_lines = 1 + count_byte(start_name, '\n');
    for (const DirNode* n : shown)
      expected_lines += 1 + (has_description(*n) ? count_byte(n->description, '\n') : 0);
  }

  TextOutput out;  // no file: everything stays pending
  write_roadmap_file(out, opts, banner_text(Flavour::os2));
  std::string text = from_text_mode(out.pending);

  std::string header = std::string(opts.ansi ? "\x1b[0m" : "") + "ROADMAP generated by " +
                       std::string(banner_text(Flavour::os2)) + "\n";
  require(text.starts_with(header), "the roadmap begins with its header line");
  std::string_view body = std::string_view(text).substr(header.size());
  if (opts.ansi) {
    require(body.ends_with("\x1b[0m"), "with -A the roadmap ends with a reset");
    body.remove_suffix(4);
  }
  require(count_byte(body, '\n') == expected_lines,
          "one line per directory, plus the name line and the continuation lines");
  require(body.empty() || body.back() == '\n', "the last line is ended");
  require(start->name == start_name, "the start node bears the start path as typed");

  // The lines themselves, drawn a second way; with -A the same once the
  // colour sequences are taken out.
  std::string plain = plain_body(*start);
  if (opts.ansi) {
    // Names and descriptions with an escape byte of their own could pass for
    // colour once it is taken out.
    if (bytes.find('\x1b') == std::string_view::npos &&
        start_name.find('\x1b') == std::string::npos)
      require(without_colour(body) == plain, "-A only adds colour");
    TextOutput again;
    write_roadmap(again, *start, false);
    require(from_text_mode(again.pending) == plain, "the roadmap body as drawn");
  } else {
    require(body == plain, "the roadmap body as drawn");
  }
  return 0;
}
