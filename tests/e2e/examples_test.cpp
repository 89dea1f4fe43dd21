// The examples of the manual page (its EXAMPLES section) and of the
// README ("Using it") are transcripts of a shell session: each line that
// begins with "$ " is a command (a bare "$" is the prompt after the last
// one), and the lines below it, up to the next command, are what the
// terminal shows. These tests read the transcripts from the two files
// themselves, run every command at a pseudo-terminal with the program under
// test as `tvk` on the PATH, and compare what it shows, so that an edit of
// either file is checked as well.
//
// Each transcript runs in one shell, in a directory that holds a copy of
// examples/filedirg.000 and that the transcripts of one file share, in
// their order: what one leaves behind (a directory made, a file written),
// the next one finds. Two conventions turn what a reader sees into what
// the test does:
//   - "$ cat NAME", for a file that does not exist yet, shows the file that
//     the example works on: the test writes it from the lines shown first.
//   - A line of output that holds a question, "(Y/n) ", followed by one
//     word shows an answer typed at the terminal: the test types that word
//     and Enter when the question appears.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "harness.h"
#include "target.h"

namespace {

/// One command of a transcript and what the terminal shows for it.
struct Command {
  std::string where;  ///< "docs/tvk.1:712": the file and line of the command
  std::string line;   ///< the command, without its "$ "
  std::vector<std::string> shown;
};
using Transcript = std::vector<Command>;

/// What a document holds: its transcripts, or why they could not be read.
struct Examples {
  std::vector<Transcript> transcripts;
  std::string error;  ///< empty when the document was read
};

/// Splits `text` into lines, without their line feeds.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

/// The text that the roff `line` of an example block shows, with the
/// escapes that the manual uses in its examples; nullopt for any other
/// escape, so that one the test does not know cannot pass unseen.
std::optional<std::string> roff_text(std::string_view line) {
  static const std::pair<std::string_view, std::string_view> escapes[] = {
      {"\\-", "-"}, {"\\e", "\\"}, {"\\\\", "\\"}, {"\\(aq", "'"}, {"\\(ga", "`"},
      {"\\&", ""},  {"\\fB", ""},  {"\\fI", ""},   {"\\fR", ""},   {"\\fP", ""},
  };
  std::string text;
  for (std::size_t i = 0; i < line.size();) {
    if (line[i] != '\\') {
      text += line[i++];
      continue;
    }
    bool known = false;
    for (const auto& [escape, shown] : escapes) {
      if (line.substr(i, escape.size()) == escape) {
        text += shown;
        i += escape.size();
        known = true;
        break;
      }
    }
    if (!known) return std::nullopt;
  }
  return text;
}

/// Adds one block of example lines to `examples` as a transcript; a block
/// that does not begin with a command is an error.
void add_block(const std::vector<std::pair<std::size_t, std::string>>& block,
               const std::string& file, Examples& examples) {
  Transcript transcript;
  for (const auto& [number, text] : block) {
    if (text.starts_with("$ ") || text == "$") {  // a bare prompt: a command of nothing
      transcript.push_back(
          {file + ":" + std::to_string(number), text.substr(text.size() > 1 ? 2 : 1), {}});
    } else if (transcript.empty()) {
      examples.error = file + ":" + std::to_string(number) + ": an example that does not " +
                       "begin with a command (\"$ \"): " + text;
      return;
    } else {
      transcript.back().shown.push_back(text);
    }
  }
  if (!transcript.empty()) examples.transcripts.push_back(transcript);
}

/// The manual page's examples: every .EX to .EE block of its EXAMPLES
/// section.
Examples manual_examples(const std::string& file, const std::string& page) {
  Examples examples;
  bool in_section = false, in_block = false;
  std::vector<std::pair<std::size_t, std::string>> block;
  std::vector<std::string> lines = lines_of(page);
  for (std::size_t i = 0; i < lines.size() && examples.error.empty(); ++i) {
    const std::string& line = lines[i];
    if (line.starts_with(".SH")) {
      in_section = line == ".SH EXAMPLES";
    } else if (in_section && line == ".EX") {
      in_block = true;
      block.clear();
    } else if (in_section && line == ".EE") {
      in_block = false;
      add_block(block, file, examples);
    } else if (in_block) {
      std::optional<std::string> text = roff_text(line);
      if (line.starts_with(".") || line.starts_with("'") || !text)
        examples.error = file + ":" + std::to_string(i + 1) +
                         ": an example line this test cannot read (a request, or an " +
                         "escape it does not know): " + line;
      else
        block.push_back({i + 1, *text});
    }
  }
  return examples;
}

/// The README's examples: the fenced blocks of its "Using it" section that
/// begin with a command. (Other fenced blocks there, such as the summary of
/// the options, show no session.)
Examples readme_examples(const std::string& file, const std::string& readme) {
  Examples examples;
  bool in_section = false, in_block = false;
  std::vector<std::pair<std::size_t, std::string>> block;
  std::vector<std::string> lines = lines_of(readme);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (!in_block && line.starts_with("## ")) {
      in_section = line == "## Using it";
    } else if (in_section && line.starts_with("```")) {
      in_block = !in_block;
      if (in_block)
        block.clear();
      else if (!block.empty() && block.front().second.starts_with("$ "))
        add_block(block, file, examples);
    } else if (in_block) {
      block.push_back({i + 1, line});
    }
  }
  return examples;
}

/// What a terminal shows, with the carriage returns before line feeds
/// taken out: the terminal's own (it ends each line with CR LF) and the
/// roadmap's, which end its lines at the screen just the same.
std::string as_lines(const std::string& screen) {
  std::string text;
  for (std::size_t i = 0; i < screen.size(); ++i) {
    if (screen[i] == '\r') {
      std::size_t next = screen.find_first_not_of('\r', i);
      if (next != std::string::npos && screen[next] == '\n') continue;
    }
    text += screen[i];
  }
  return text;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

/// Quotes `word` for the shell.
std::string quoted(const std::string& word) {
  std::string q = "'";
  for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

/// Ends every command's output in the screen of a transcript's shell.
const std::string separator = "@@ end of the example's command @@";

/// Runs the transcripts of `examples` in order in `dir`, where `tvk` on the
/// PATH is the program under test, and checks that each command shows what
/// its transcript shows.
void run_transcripts(const Examples& examples, const TempDir& dir) {
  ASSERT_EQ(examples.error, "");
  ASSERT_FALSE(examples.transcripts.empty()) << "no examples found";

  // `tvk` is the program under test, behind the test run's wrapper.
  const std::string bin = dir / ".bin";
  std::filesystem::create_directory(bin);
  std::string exec = "exec";
  for (const std::string& word : test_wrapper()) {
    exec += ' ';
    exec += quoted(word);
  }
  write_file(bin + "/tvk", "#!/bin/sh\n" + exec + " " + quoted(main_program().path) + " \"$@\"\n");
  std::filesystem::permissions(bin + "/tvk", std::filesystem::perms::owner_all);
  const char* path = std::getenv("PATH");
  const std::vector<std::string> env = {"/usr/bin/env", "LC_ALL=C",
                                        "PATH=" + bin + ":" + (path ? path : "/usr/bin:/bin")};

  for (const Transcript& transcript : examples.transcripts) {
    // One shell for the whole transcript, each command's output ended by
    // the separator, the command's exit status kept for the next one.
    std::string script;
    for (const Command& c : transcript) {
      std::string name = c.line.starts_with("cat ") ? c.line.substr(4) : "";
      if (!name.empty() && name.find_first_of(" /;|&<>$'\"\\") == std::string::npos &&
          !std::filesystem::exists(dir / name))
        write_file(dir / name, joined(c.shown));
      script += c.line + "\nstatus=$?; printf '%s\\n' " + quoted(separator) + "; (exit $status)\n";
    }
    Process shell;
    ASSERT_TRUE(shell.start("/bin/sh", {.args = {"-c", script}, .cwd = dir.path(), .wrapper = env},
                            Process::Console::terminal));
    // The answers, typed as their questions appear.
    std::size_t from = 0;
    for (const Command& c : transcript) {
      for (const std::string& line : c.shown) {
        std::size_t question = line.find("(Y/n) ");
        if (question == std::string::npos) continue;
        // The answer is one word; other text behind the question (the
        // next question, when the answers come from a pipe) is not typed.
        std::string answer = line.substr(question + 6);
        if (answer.empty() || answer.find(' ') != std::string::npos) continue;
        std::string asked = line.substr(0, question + 6);
        ASSERT_TRUE(shell.wait_for(asked, from, std::chrono::seconds(60)))
            << c.where << ": the question never came: " << asked << "\nthe screen:\n"
            << shell.out;
        from = shell.out.find(asked, from) + asked.size();
        shell.send(answer + "\n");
      }
    }
    RunResult r = shell.finish(std::chrono::seconds(120));
    std::string screen = as_lines(r.out);
    for (const Command& c : transcript) {
      std::size_t end = screen.find(separator + "\n");
      if (end == std::string::npos) {
        ADD_FAILURE() << c.where << ": the shell stopped before this command: $ " << c.line
                      << "\nthe screen's rest:\n"
                      << screen;
        break;
      }
      EXPECT_EQ(screen.substr(0, end), joined(c.shown)) << c.where << ": $ " << c.line;
      screen.erase(0, end + separator.size() + 1);
    }
  }
}

/// The examples show the Linux programs, and tvk's banner.
class ExamplesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (windows_programs()) GTEST_SKIP() << "the examples show the Linux programs";
    if (std::string_view(main_program().banner) != all_programs()[0].banner)
      GTEST_SKIP() << "the examples show tvk's banner, not " << main_program().name << "'s";
  }
};

TEST_F(ExamplesTest, ManualPageExamplesShowWhatTheyPrint) {
  std::optional<std::string> page = read_file(TVK_SOURCE_DIR "/docs/tvk.1");
  ASSERT_TRUE(page) << "cannot read docs/tvk.1";
  TempDir dir;
  std::filesystem::copy_file(TVK_SOURCE_DIR "/examples/filedirg.000", dir / "filedirg.000");
  run_transcripts(manual_examples("docs/tvk.1", *page), dir);
}

TEST_F(ExamplesTest, ReadmeExamplesShowWhatTheyPrint) {
  std::optional<std::string> readme = read_file(TVK_SOURCE_DIR "/README.md");
  ASSERT_TRUE(readme) << "cannot read README.md";
  TempDir dir;
  std::filesystem::copy_file(TVK_SOURCE_DIR "/examples/filedirg.000", dir / "filedirg.000");
  run_transcripts(readme_examples("README.md", *readme), dir);
}

}  // namespace
