// What the programs under test do differently on the system they are
// built for. The test binary is a program of the build machine; it runs
// Windows programs under wine (see tests/ci/windows.sh), and states here
// and in the tests where their expectations differ from the Linux ones.
#pragma once

#include <string>

/// True when the programs under test are Windows programs:
/// $TVK_TEST_TARGET is "windows", or $TVK_TEST_PROGRAM_SUFFIX is ".exe".
bool windows_programs();

/// `text` as the programs write it to standard output and standard error:
/// Windows programs write them as text streams, each line feed as CR LF.
std::string stream_text(const std::string& text);

/// A drive letter for `folder`, for as long as the object lives. For
/// Windows programs it is a real drive: a link named "t:" (or the next free
/// letter: test processes that run at the same time each take their own,
/// under a lock) in wine's $WINEPREFIX/dosdevices. For Linux programs,
/// which know no drives, the letter is C and `folder` should be the
/// directory "C:" in the directory the program starts in, where a disk
/// path that begins with "C:" leads.
class DriveLetter {
 public:
  explicit DriveLetter(const std::string& folder);
  ~DriveLetter();
  DriveLetter(const DriveLetter&) = delete;
  DriveLetter& operator=(const DriveLetter&) = delete;

  /// The drive: "T:", say; empty when no letter could be had.
  const std::string& drive() const { return drive_; }

 private:
  std::string drive_;
  std::string link_;  ///< the link in dosdevices, removed at the end
  int lock_ = -1;     ///< holds the letter
};

/// A network share that leads to `folder`, for as long as the object
/// lives: for Windows programs a link $WINEPREFIX/dosdevices/unc/<server>/
/// <share>, where wine finds "\\\\<server>\\<share>". The server's name is
/// this test process's own. Windows programs only.
class NetworkShare {
 public:
  explicit NetworkShare(const std::string& folder);
  ~NetworkShare();
  NetworkShare(const NetworkShare&) = delete;
  NetworkShare& operator=(const NetworkShare&) = delete;

  /// The share as a list writes it: "\\\\TVK1234\\AREAS"; empty when it
  /// could not be mapped.
  const std::string& root() const { return root_; }

 private:
  std::string root_;
  std::string server_dir_;  ///< the server's folder in dosdevices/unc, removed at the end
};
