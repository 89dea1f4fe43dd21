// Writes directory lists for the benchmarks: board-shaped lists (six
// levels, hundreds of directories with 1,000 to 1,200 subdirectories, 828
// distinct directories per 1,000 lines, a directory's subdirectories right
// behind it), scattered lists (the same number of directories, each below
// a directory picked at random among those listed before it, as a list
// appended to for years grows), deep lists (chains up to 32 levels deep,
// listed as board lists are) and flat lists of sibling directories. The output depends only on the
// arguments: the random numbers come from a fixed seed and a generator of our own, not from the
// library's distributions, whose results differ between library versions.
//
//   tvk-genlist board|scattered|flat|deep LINES LIST [--disk-root DIR] [--user NAME]
//               [--paths FILE] [--user-paths FILE] [--dirs FILE] [--seed N]
//
// LIST receives the list. --paths receives the virtual path of every line
// that a run without -a admits, --user-paths those that -a NAME admits
// (the same lines plus the ones whose access code names NAME), one a line,
// for drawing the same tree with other tools. --dirs receives every line's
// disk path with "/" separators. Disk paths are C:\BBS\... unless
// --disk-root names a directory (written with "\" separators, so that the
// list reads like a DOS board's and the check can still enter it). --seed
// starts the random numbers elsewhere: another list of the same shape, as
// the profile-guided build trains on.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

/// splitmix64: small, fast and the same on every platform.
struct Random {
  std::uint64_t state = 0x7476'6b2d'6265'6e63;  // fixed seed
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9e3779b97f4a7c15);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
    z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
    return z ^ (z >> 31);
  }
  /// Uniform in [0, n).
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
  /// Uniform in [0, 1).
  double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
};

/// Who may see a directory, as its description's access code says.
enum class Access { open, all, users, sysop };

struct Node {
  std::size_t parent;
  std::string name;
  std::vector<std::size_t> children;
  Access access = Access::open;
  std::uint32_t text = 0;  // which description
};

constexpr std::string_view words[] = {"UTIL",  "GAMES", "DOS",   "WIN",  "OS2", "TEXT", "PICS",
                                      "MUSIC", "SRC",   "DOCS",  "COMM", "BBS", "NET",  "HAM",
                                      "EDU",   "MISC",  "CDROM", "ARCH", "DEV", "LANG"};

constexpr std::string_view subjects[] = {
    "Utilities",      "Games and demos", "Packers",       "Text files",    "Pictures",
    "Music modules",  "Source code",     "Documentation", "Communication", "BBS software",
    "Networking",     "Amateur radio",   "Education",     "Miscellaneous", "CD-ROM area",
    "Archive mirror", "Programming",     "Languages",     "New uploads",   "Sysop's choice"};

constexpr std::string_view platforms[] = {"DOS", "OS/2", "Windows", "Amiga", "Unix"};

std::string base36(std::size_t n) {
  std::string s;
  do {
    s.insert(s.begin(), "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[n % 36]);
    n /= 36;
  } while (n);
  return s;
}

/// The access code's text behind its "@", or nothing.
std::string_view access_code(Access access) {
  switch (access) {
    case Access::open: return {};
    case Access::all: return "rall";
    case Access::users: return "rSYSOP,JOHN,MARY";
    case Access::sysop: return "rSYSOP";
  }
  return {};
}

/// The description of a line: a subject, sometimes a second line after
/// "@n", and the access code.
void append_description(std::string& out, const Node& node, std::size_t id) {
  out += subjects[node.text % std::size(subjects)];
  out += ' ';
  out += std::to_string(id % 1000);
  if (node.text % 3 == 0) {
    out += "@nfor ";
    out += platforms[node.text % std::size(platforms)];
  }
  std::string_view code = access_code(node.access);
  if (!code.empty()) {
    out += " @";
    out += code;
  }
}

constexpr std::string_view remarks[] = {"uploads checked weekly", "mirrored from the net",
                                        "files of the month",     "ask the sysop for more",
                                        "new files first",        "sorted by date",
                                        "from the CD-ROM set",    "older versions kept"};

/// A longer description, about 60 bytes: subject, platform, area number
/// and a remark, sometimes the remark on a second line after "@n", and
/// the access code.
void append_long_description(std::string& out, const Node& node, std::size_t id) {
  out += subjects[node.text % std::size(subjects)];
  out += " for ";
  out += platforms[(node.text >> 8) % std::size(platforms)];
  out += ", area ";
  out += std::to_string(id % 1000);
  out += node.text % 3 == 0 ? "@n" : ", ";
  out += remarks[(node.text >> 16) % std::size(remarks)];
  std::string_view code = access_code(node.access);
  if (!code.empty()) {
    out += " @";
    out += code;
  }
}

/// Whether a line with this access code is drawn for `user` (null: no -a).
/// The code ends the line, so its text is the code itself.
bool admits(Access access, const std::string* user) {
  std::string_view code = access_code(access);
  if (code.empty() || code.find("all") != std::string_view::npos) return true;
  return user && code.find(*user) != std::string_view::npos;
}

/// Most areas are open to all, some to a few users or the sysop only.
Access pick_access(Random& rnd) {
  std::size_t r = rnd.below(100);
  if (r < 60) return Access::all;
  if (r < 85) return Access::open;
  if (r < 95) return Access::users;
  return Access::sysop;
}

/// Board shape: `distinct` directories on six levels. Each level's
/// directories are spread over the level above with a strong skew towards
/// its first directories, which fill up to max_width children and pass the
/// rest on: for a million lines about 350 directories (CD-ROM areas,
/// archive mirrors) have 1,000 to 1,200 subdirectories and hold half of
/// all directories, and most others have a handful.
std::vector<Node> make_board(std::size_t distinct, Random& rnd) {
  constexpr double share[] = {0.00002, 0.0005, 0.007, 0.07, 0.30};  // levels 1..5
  constexpr std::size_t max_width = 1200;
  constexpr double skew = 10;
  std::vector<Node> nodes;
  nodes.push_back({0, "/", {}, Access::open, 0});  // the root
  std::size_t level_begin = 0, level_end = 1;
  std::size_t left = distinct;
  for (int level = 1; level <= 6 && left > 0; ++level) {
    std::size_t count = level == 6 ? left
                                   : std::max<std::size_t>(
                                         1, static_cast<std::size_t>(share[level - 1] * distinct));
    count = std::min(count, left);
    left -= count;
    std::size_t parents = level_end - level_begin;
    for (std::size_t i = 0; i < count; ++i) {
      double u = rnd.unit();
      std::size_t p = level_begin + static_cast<std::size_t>(std::pow(u, skew) * parents);
      // A full directory passes the child on to the next one that has room.
      while (p < level_end && nodes[p].children.size() >= max_width) ++p;
      if (p == level_end) p = level_begin + rnd.below(parents);
      std::size_t id = nodes.size();
      Node n;
      n.parent = p;
      n.name = std::string(words[rnd.below(std::size(words))]) + base36(nodes[p].children.size());
      n.access = pick_access(rnd);
      n.text = static_cast<std::uint32_t>(rnd.next());
      nodes[p].children.push_back(id);
      nodes.push_back(std::move(n));
    }
    level_begin = level_end;
    level_end = nodes.size();
  }
  return nodes;
}

/// Names of a scattered list's directories: a few dozen, each used below
/// many directories.
constexpr std::string_view scattered_names[] = {
    "UTIL", "GAMES", "DOS",   "WIN",   "OS2",   "TEXT",  "PICS",   "MUSIC", "SRC",   "DOCS",
    "COMM", "BBS",   "NET",   "HAM",   "EDU",   "MISC",  "CDROM",  "ARCH",  "DEV",   "LANG",
    "NEW",  "OLD",   "TOOLS", "DEMOS", "FONTS", "PRINT", "DISK",   "VIRUS", "SOUND", "VIDEO",
    "MAIL", "NEWS",  "FIDO",  "DOORS", "ANSI",  "ASCII", "PASCAL", "BASIC", "C",     "ASM"};

/// One line of a list: the directory it names, and whether it repeats one
/// listed before.
struct Listing {
  std::size_t id;
  bool repeat;
};

/// Scattered shape: `distinct` directories, each created below one picked
/// at random among the root and the directories listed before it that are
/// above the sixth level, and listed right away; `lines - distinct` lines
/// repeat a directory picked at random among all listed before. A
/// directory's k-th subdirectory takes the k-th name from a place of the
/// name list of its own (with a number once the list is used up), so
/// names repeat under many parents and never within one.
std::vector<Node> make_scattered(std::size_t lines, std::size_t distinct, Random& rnd,
                                 std::vector<Listing>& order) {
  constexpr std::size_t max_level = 6;
  constexpr std::size_t name_count = std::size(scattered_names);
  std::vector<Node> nodes;
  nodes.push_back({0, "/", {}, Access::open, 0});
  std::vector<std::size_t> level = {0};
  std::vector<std::size_t> first_name = {rnd.below(name_count)};
  std::vector<std::size_t> parents = {0};  // may take subdirectories
  std::size_t duplicates = lines - distinct;
  for (std::size_t left = lines; left > 0; --left) {
    if (nodes.size() > 1 && (nodes.size() - 1 == distinct || rnd.below(left) < duplicates)) {
      order.push_back({1 + rnd.below(nodes.size() - 1), true});
      --duplicates;
      continue;
    }
    std::size_t p = parents[rnd.below(parents.size())];
    std::size_t k = nodes[p].children.size();
    std::size_t id = nodes.size();
    Node n;
    n.parent = p;
    n.name = std::string(scattered_names[(first_name[p] + k) % name_count]);
    if (k >= name_count) n.name += base36(k / name_count);
    n.access = pick_access(rnd);
    n.text = static_cast<std::uint32_t>(rnd.next());
    nodes[p].children.push_back(id);
    nodes.push_back(std::move(n));
    level.push_back(level[p] + 1);
    first_name.push_back(rnd.below(name_count));
    if (level[id] < max_level) parents.push_back(id);
    order.push_back({id, false});
  }
  return nodes;
}

std::vector<Node> make_flat(std::size_t count, Random& rnd) {
  std::vector<Node> nodes;
  nodes.push_back({0, "/", {}, Access::open, 0});
  for (std::size_t i = 0; i < count; ++i) {
    std::string name = base36(i);
    name.insert(0, name.size() < 4 ? 4 - name.size() : 0, '0');
    nodes[0].children.push_back(nodes.size());
    // Every one of them is drawn: open, or open to all.
    Access access = rnd.below(4) == 0 ? Access::open : Access::all;
    nodes.push_back({0, "AREA" + name, {}, access, static_cast<std::uint32_t>(i)});
  }
  return nodes;
}

/// Deep shape: `distinct` directories in chains up to 32 levels deep. Each
/// new directory goes below the one made last; at the bottom, and now and
/// then before it, below one of that one's ancestors picked at random.
std::vector<Node> make_deep(std::size_t distinct, Random& rnd) {
  constexpr std::size_t max_level = 32;
  std::vector<Node> nodes;
  nodes.push_back({0, "/", {}, Access::open, 0});
  std::vector<std::size_t> path = {0};  // the root down to the directory made last
  for (std::size_t i = 0; i < distinct; ++i) {
    if (path.size() > max_level || (path.size() > 1 && rnd.below(8) == 0))
      path.resize(1 + rnd.below(path.size() - 1));
    const std::size_t p = path.back();
    Node n;
    n.parent = p;
    n.name = "D" + base36(nodes[p].children.size());
    n.access = pick_access(rnd);
    n.text = static_cast<std::uint32_t>(rnd.next());
    path.push_back(nodes.size());
    nodes[p].children.push_back(nodes.size());
    nodes.push_back(std::move(n));
  }
  return nodes;
}

/// Buffered output to one file; a failed write ends the program.
struct Output {
  std::FILE* file = nullptr;
  std::string name;
  std::string buf;
  void put(std::string_view s) {
    buf += s;
    if (buf.size() >= (1 << 20)) flush();
  }
  void flush() {
    if (file && !buf.empty() && std::fwrite(buf.data(), 1, buf.size(), file) != buf.size()) {
      std::perror(name.c_str());
      std::exit(1);
    }
    buf.clear();
  }
  void open(const char* path) {
    name = path;
    file = std::fopen(path, "wb");
    if (!file) {
      std::perror(path);
      std::exit(1);
    }
  }
  void close() {
    if (!file) return;
    flush();
    if (std::fclose(file) != 0) {
      std::perror(name.c_str());
      std::exit(1);
    }
    file = nullptr;
  }
};

[[noreturn]] void usage() {
  std::fputs(
      "usage: tvk-genlist board|scattered|flat|deep LINES LIST [--disk-root DIR] [--user NAME]\n"
      "                             [--paths FILE] [--user-paths FILE] [--dirs FILE] [--seed N]\n",
      stderr);
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) usage();
  std::string_view shape = argv[1];
  if (shape != "board" && shape != "scattered" && shape != "flat" && shape != "deep") usage();
  char* end = nullptr;
  std::size_t lines = std::strtoull(argv[2], &end, 10);
  if (*end != '\0' || lines == 0) usage();

  Output list, paths, user_paths, dirs;
  list.open(argv[3]);
  std::string disk_root = "C:\\BBS";
  std::string user = "JOHN";
  Random rnd;
  for (int i = 4; i < argc; i += 2) {
    std::string_view opt = argv[i];
    if (i + 1 == argc) usage();
    if (opt == "--disk-root") {
      disk_root = argv[i + 1];
      for (char& c : disk_root)
        if (c == '/') c = '\\';
      while (disk_root.size() > 1 && disk_root.back() == '\\') disk_root.pop_back();
    } else if (opt == "--user") {
      user = argv[i + 1];
    } else if (opt == "--paths") {
      paths.open(argv[i + 1]);
    } else if (opt == "--user-paths") {
      user_paths.open(argv[i + 1]);
    } else if (opt == "--dirs") {
      dirs.open(argv[i + 1]);
    } else if (opt == "--seed") {
      char* seed_end = nullptr;
      const std::uint64_t seed = std::strtoull(argv[i + 1], &seed_end, 10);
      if (*argv[i + 1] == '\0' || *seed_end != '\0') usage();
      rnd.state ^= seed * 0x9e3779b97f4a7c15;
    } else {
      usage();
    }
  }

  bool board = shape == "board", scattered = shape == "scattered", deep = shape == "deep";
  std::size_t distinct =
      board || scattered || deep ? std::max<std::size_t>(1, lines * 828 / 1000) : lines;
  std::vector<Listing> order;  // the lines, in list order
  std::vector<Node> nodes = board       ? make_board(distinct, rnd)
                            : scattered ? make_scattered(lines, distinct, rnd, order)
                            : deep      ? make_deep(distinct, rnd)
                                        : make_flat(lines, rnd);
  std::size_t duplicates = lines - (nodes.size() - 1);

  // Board, deep and flat lists: every directory gets a line, parents before
  // children (depth first, in child order); the remaining lines repeat one
  // of the directories listed shortly before, with a second disk
  // directory, as a board does that merges two disk areas into one.
  if (!scattered) {
    std::vector<std::size_t> listed;
    listed.reserve(nodes.size());
    std::vector<std::size_t> stack;
    for (auto it = nodes[0].children.rbegin(); it != nodes[0].children.rend(); ++it)
      stack.push_back(*it);
    for (std::size_t left = lines; left > 0; --left) {
      bool repeat = !listed.empty() && (stack.empty() || rnd.below(left) < duplicates);
      if (repeat) {
        order.push_back(
            {listed[listed.size() - 1 - rnd.below(std::min<std::size_t>(listed.size(), 64))],
             true});
        --duplicates;
        continue;
      }
      std::size_t id = stack.back();
      stack.pop_back();
      const Node& n = nodes[id];
      for (auto it = n.children.rbegin(); it != n.children.rend(); ++it) stack.push_back(*it);
      listed.push_back(id);
      order.push_back({id, false});
    }
  }

  std::vector<std::string> vpath(nodes.size()), dpath(nodes.size());
  std::string line;
  for (const auto& [id, repeat] : order) {
    if (!repeat) {
      const Node& n = nodes[id];
      vpath[id] = (n.parent == 0 ? std::string() : vpath[n.parent]) + "/" + n.name;
      dpath[id] = (n.parent == 0 ? disk_root : dpath[n.parent]) + "\\" + n.name;
    }
    const Node& n = nodes[id];
    line = vpath[id];
    line += ' ';
    line += dpath[id];
    if (repeat) line += ".2";
    line += ' ';
    line += std::to_string(n.text % 10);
    line += ' ';
    if (scattered)
      append_long_description(line, n, id);
    else
      append_description(line, n, id);
    line += '\n';
    list.put(line);

    std::string_view v = vpath[id];
    if (admits(n.access, nullptr)) {
      paths.put(v);
      paths.put("\n");
    }
    if (admits(n.access, &user)) {
      user_paths.put(v);
      user_paths.put("\n");
    }
    if (dirs.file) {
      std::string d = line.substr(v.size() + 1, line.find(' ', v.size() + 1) - v.size() - 1);
      for (char& c : d)
        if (c == '\\') c = '/';
      dirs.put(d);
      dirs.put("\n");
    }
  }
  list.close();
  paths.close();
  user_paths.close();
  dirs.close();
  return 0;
}
