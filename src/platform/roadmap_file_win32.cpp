// Replacing a roadmap file on Windows. The new roadmap is written to a
// hidden file beside the target, named from it (".map.txt.tvk"), and put
// in the target's place by a rename of the file while it is still open:
// from its creation to its rename no other program can delete it, since
// it is open without leave to delete. So a run that finds that name and
// can delete it has found what an ended run left behind (TerminateProcess,
// a power cut), and removes it; a name that cannot be deleted is a running
// run's, whose end it waits for. Ctrl-C, Ctrl-Break and closing the console
// mark the open file for deletion before the program ends.
//
// The new file gets what the old one had: its security (access list), its
// attributes and its creation time. Where it cannot (the old file has
// another owner, is compressed or encrypted, has named streams, or may not
// be deleted by this user), and for devices and files with other links,
// the file is written in place, opened so that no other program writes it
// meanwhile. Names are the command line's, in UTF-8, and reach the system
// through the wide calls.
#include "platform/roadmap_file_win32.h"
#include "platform/roadmap_file.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/text_win32.h"

namespace {

int fd_of(FileHandle file) { return static_cast<int>(file.value); }

HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

/// `name` as the wide calls take it.
std::wstring wide(const std::string& name) { return wide_from(CP_UTF8, name); }

/// How long a run waits for another that writes the same file (and for
/// one that looks at the old file before it replaces it), and how often
/// it looks again.
constexpr DWORD longest_wait_ms = 60000;
constexpr DWORD wait_step_ms = 20;
constexpr DWORD longest_rename_wait_ms = 5000;

/// The open unfinished file, for the console control handler, which runs
/// on a thread of its own: whoever takes it out first deletes or renames
/// the file.
std::atomic<HANDLE> unfinished_handle{nullptr};

/// Marks the file that `handle` holds open for deletion when its last
/// handle closes. Allocates nothing.
bool delete_on_close(HANDLE handle) {
  FILE_DISPOSITION_INFO info{};
  info.DeleteFile = TRUE;
  return SetFileInformationByHandle(handle, FileDispositionInfo, &info, sizeof info);
}

/// errno for the system's error `code`, as the runtime gives it when it
/// opens a file (so that a name that cannot be opened gets the report
/// that opening it gives), and ENOSPC for a full disk.
int errno_of(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE: return ENOENT;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_ACCESS_DENIED:
    case ERROR_NETWORK_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_DRIVE_LOCKED:
    case ERROR_CANNOT_MAKE: return EACCES;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    default: return EINVAL;  // ERROR_INVALID_NAME among others
  }
}

/// Sets errno for the system's error `code`; returns false.
bool failed(DWORD code) {
  errno = errno_of(code);
  return false;
}

/// The name of the unfinished file for `target`: in its directory, a dot,
/// the target's name and ".tvk", the name cut to fit the 255 characters
/// that a file name may have.
std::wstring unfinished_name_for(const std::wstring& target) {
  const std::size_t cut = target.find_last_of(L"\\/:");
  const std::size_t start = cut == std::wstring::npos ? 0 : cut + 1;
  std::wstring name = target.substr(start);
  constexpr std::size_t room = 255 - 5;  // "." and ".tvk"
  if (name.size() > room) {
    name.resize(room);
    if (IS_HIGH_SURROGATE(name.back())) name.pop_back();  // half a character
  }
  return target.substr(0, start) + L"." + name + L".tvk";
}

/// What the new file must be given of the old one.
struct OldFile {
  bool exists = false;
  DWORD attributes = 0;
  FILETIME created{};
};

/// The attributes a new file may be given, of those that the old one had.
constexpr DWORD kept_attributes = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN |
                                  FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

/// The security descriptor of the object that `handle` holds, as much of
/// it as `what` asks for; empty when it cannot be read.
std::vector<char> security_of(HANDLE handle, SECURITY_INFORMATION what) {
  DWORD size = 0;
  GetKernelObjectSecurity(handle, what, nullptr, 0, &size);
  if (size == 0) return {};
  std::vector<char> descriptor(size);
  if (!GetKernelObjectSecurity(handle, what, descriptor.data(), size, &size)) return {};
  return descriptor;
}

/// True when the access lists of the descriptors `a` and `b` are the same
/// bytes.
bool same_access_list(const std::vector<char>& a, const std::vector<char>& b) {
  if (a.empty() || b.empty()) return false;
  BOOL present_a = FALSE, present_b = FALSE, defaulted = FALSE;
  PACL list_a = nullptr, list_b = nullptr;
  if (!GetSecurityDescriptorDacl(const_cast<char*>(a.data()), &present_a, &list_a, &defaulted) ||
      !GetSecurityDescriptorDacl(const_cast<char*>(b.data()), &present_b, &list_b, &defaulted))
    return false;
  if (!present_a || !present_b || !list_a || !list_b)
    return present_a == present_b && !list_a && !list_b;
  return list_a->AclSize == list_b->AclSize && std::memcmp(list_a, list_b, list_a->AclSize) == 0;
}

/// True when the old file has a named stream, which a new file would
/// lack. A file system without streams has none.
bool has_named_streams(const std::wstring& target) {
  WIN32_FIND_STREAM_DATA data{};
  HANDLE find = FindFirstStreamW(target.c_str(), FindStreamInfoStandard, &data, 0);
  if (find == INVALID_HANDLE_VALUE) return false;
  bool named = false;
  do named = named || std::wcscmp(data.cStreamName, L"::$DATA") != 0;
  while (!named && FindNextStreamW(find, &data));
  FindClose(find);
  return named;
}

/// Gives `fresh` the old file's access list, when the old file may be
/// replaced by this user and all it has can be given to a new file; false
/// where it cannot, and the old file is then to be written in place.
bool take_over_security(const std::wstring& target, HANDLE fresh) {
  // Replacing the old file deletes it: without leave to, the rename would
  // fail at the end.
  HANDLE old = CreateFileW(target.c_str(), DELETE | READ_CONTROL,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (old == INVALID_HANDLE_VALUE) return false;
  const std::vector<char> old_owner = security_of(old, OWNER_SECURITY_INFORMATION);
  const std::vector<char> old_access = security_of(old, DACL_SECURITY_INFORMATION);
  CloseHandle(old);
  const std::vector<char> new_owner = security_of(fresh, OWNER_SECURITY_INFORMATION);
  PSID a = nullptr, b = nullptr;
  BOOL defaulted = FALSE;
  if (old_owner.empty() || new_owner.empty() || old_access.empty() ||
      !GetSecurityDescriptorOwner(const_cast<char*>(old_owner.data()), &a, &defaulted) ||
      !GetSecurityDescriptorOwner(const_cast<char*>(new_owner.data()), &b, &defaulted) || !a ||
      !b || !EqualSid(a, b))
    return false;  // another user's file would become this user's
  // Set only where it differs: the system's default for a new file in the
  // same folder is most often the old file's already.
  return same_access_list(old_access, security_of(fresh, DACL_SECURITY_INFORMATION)) ||
         SetKernelObjectSecurity(fresh, DACL_SECURITY_INFORMATION,
                                 const_cast<char*>(old_access.data()));
}

/// Creates the unfinished file `name`, hidden, open without leave for
/// others to write or delete it. A file of that name that can be deleted
/// is a leftover of a run that ended before it could remove it; one that
/// cannot is being written by a running run, whose end is awaited.
HANDLE make_unfinished(const std::wstring& name) {
  for (DWORD waited = 0;; waited += wait_step_ms) {
    HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE | DELETE | READ_CONTROL | WRITE_DAC,
                              FILE_SHARE_READ, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE, nullptr);
    if (file != INVALID_HANDLE_VALUE) return file;
    DWORD error = GetLastError();
    // A file that is being deleted answers "access denied" too.
    bool taken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ||
                 (error == ERROR_ACCESS_DENIED &&
                  GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES);
    if (!taken) {
      SetLastError(error);
      return INVALID_HANDLE_VALUE;
    }
    // A folder or a read-only file of that name is no run's leftover, and
    // no run waits to end it: the roadmap is written in place instead.
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))) {
      SetLastError(ERROR_ACCESS_DENIED);
      return INVALID_HANDLE_VALUE;
    }
    if (DeleteFileW(name.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND) continue;
    if (waited >= longest_wait_ms) {
      SetLastError(ERROR_SHARING_VIOLATION);
      return INVALID_HANDLE_VALUE;
    }
    Sleep(wait_step_ms);
  }
}

/// Opens `target` to be written in place: emptied when it is a regular
/// file (made when missing), and shared for reading only until it is
/// closed, so that overlapping runs write one after the other; a device
/// is shared as it is. Waits while another program writes the file.
bool open_in_place(const std::wstring& target, bool device, RoadmapFile& roadmap) {
  const DWORD share = device ? FILE_SHARE_READ | FILE_SHARE_WRITE : FILE_SHARE_READ;
  HANDLE file = INVALID_HANDLE_VALUE;
  for (DWORD waited = 0;; waited += wait_step_ms) {
    file = CreateFileW(target.c_str(), GENERIC_WRITE, share, nullptr,
                       device ? OPEN_EXISTING : OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) break;
    if (GetLastError() != ERROR_SHARING_VIOLATION || waited >= longest_wait_ms)
      return failed(GetLastError());
    Sleep(wait_step_ms);
  }
  if (!device && !SetEndOfFile(file)) {
    DWORD error = GetLastError();
    CloseHandle(file);
    return failed(error);
  }
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(file);
    errno = EMFILE;
    return false;
  }
  roadmap.file = {fd};
  return true;
}

/// The system's own spelling of the full path of `name`, as a rename
/// takes it: "\??\C:\dir\name", "\??\UNC\server\share\name".
std::wstring system_name(const std::wstring& name) {
  DWORD size = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
  if (size == 0) return {};
  std::wstring full(size, L'\0');
  size = GetFullPathNameW(name.c_str(), size, full.data(), nullptr);
  full.resize(size);
  if (full.rfind(L"\\\\?\\", 0) == 0) return L"\\??\\" + full.substr(4);
  if (full.rfind(L"\\\\", 0) == 0) return L"\\??\\UNC\\" + full.substr(2);
  return L"\\??\\" + full;
}

/// Puts the open file `file` in the place of `target`. Another run that
/// looks at the old file holds it open for a moment, and the system
/// replaces no open file: that is waited out, a little.
bool rename_over(HANDLE file, const std::wstring& target) {
  const std::wstring to = system_name(target);
  if (to.empty()) return false;
  const std::size_t size = sizeof(FILE_RENAME_INFO) + to.size() * sizeof(wchar_t);
  auto buffer = std::make_unique<std::max_align_t[]>(size / sizeof(std::max_align_t) + 1);
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.get());
  std::memset(info, 0, size);
  info->ReplaceIfExists = TRUE;
  info->FileNameLength = static_cast<DWORD>(to.size() * sizeof(wchar_t));
  std::memcpy(info->FileName, to.data(), info->FileNameLength);
  for (DWORD waited = 0;; waited += wait_step_ms) {
    if (SetFileInformationByHandle(file, FileRenameInfo, info, static_cast<DWORD>(size)))
      return true;
    const DWORD error = GetLastError();
    if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) ||
        waited >= longest_rename_wait_ms)
      return false;
    Sleep(wait_step_ms);
  }
}

/// What was learnt of the old file when the new one was made, for the
/// rename: one roadmap file is open at a time.
OldFile old_file;

}  // namespace

BOOL WINAPI end_roadmap_on_console_event(DWORD) {
  HANDLE handle = unfinished_handle.exchange(nullptr);
  if (!handle) return FALSE;
  delete_on_close(handle);
  ExitProcess(STATUS_CONTROL_C_EXIT);
}

bool open_roadmap_file(const std::string& name, RoadmapFile& roadmap) {
  roadmap = RoadmapFile{};
  if (name.empty()) {  // as _open() answers it
    errno = ENOENT;
    return false;
  }
  roadmap.target = name;
  const std::wstring target = wide(name);
  // The file as it is: a file that cannot be opened for writing is not
  // replaced either, and its report is the one that opening it gives. A
  // run that writes it in place holds it for a while.
  HANDLE probe = INVALID_HANDLE_VALUE;
  for (DWORD waited = 0;; waited += wait_step_ms) {
    probe = CreateFileW(target.c_str(), GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION ||
        waited >= longest_wait_ms)
      break;
    Sleep(wait_step_ms);
  }
  if (probe == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_NOT_FOUND &&
      GetLastError() != ERROR_PATH_NOT_FOUND)
    return failed(GetLastError());
  OldFile old;
  bool device = false, in_place = false;
  if (probe != INVALID_HANDLE_VALUE) {
    old.exists = true;
    BY_HANDLE_FILE_INFORMATION info{};
    device = GetFileType(probe) != FILE_TYPE_DISK;
    if (!device && GetFileInformationByHandle(probe, &info)) {
      old.attributes = info.dwFileAttributes;
      old.created = info.ftCreationTime;
      // A new file would part from the other links; the system gives no
      // new file the old one's compression or encryption.
      in_place = info.nNumberOfLinks > 1 ||
                 (info.dwFileAttributes & (FILE_ATTRIBUTE_COMPRESSED | FILE_ATTRIBUTE_ENCRYPTED));
    }
    in_place = in_place || device;
    CloseHandle(probe);  // reopened as it is to be written
  }
  roadmap.target_existed = old.exists;
  if (!in_place) {
    // The handler is there before the file is, and has the file as soon
    // as it is made: Ctrl-C at any later moment removes it.
    static const bool handler_set = SetConsoleCtrlHandler(end_roadmap_on_console_event, TRUE);
    (void)handler_set;
    const std::wstring unfinished = unfinished_name_for(target);
    HANDLE fresh = make_unfinished(unfinished);
    if (fresh != INVALID_HANDLE_VALUE) unfinished_handle.store(fresh);
    // Gives the new file up, unless the handler has it already.
    auto give_up = [fresh] {
      if (unfinished_handle.exchange(nullptr)) delete_on_close(fresh);
      CloseHandle(fresh);
    };
    if (fresh == INVALID_HANDLE_VALUE) {
      // Nowhere to make a new file: the old one is written in place.
      if (GetLastError() != ERROR_ACCESS_DENIED) return failed(GetLastError());
      in_place = true;
    } else if (old.exists && (has_named_streams(target) || !take_over_security(target, fresh))) {
      give_up();
      in_place = true;
    } else {
      int fresh_fd = _open_osfhandle(reinterpret_cast<intptr_t>(fresh), _O_WRONLY | _O_BINARY);
      if (fresh_fd < 0) {
        give_up();
        errno = EMFILE;
        return false;
      }
      old_file = old;
      roadmap.unfinished = bytes_from(CP_UTF8, unfinished);
      roadmap.file = {fresh_fd};
      return true;
    }
  }
  return open_in_place(target, device, roadmap);
}

bool finish_roadmap_file(RoadmapFile& roadmap) {
  const int fd = fd_of(roadmap.file);
  const HANDLE file = handle_of(fd);
  if (roadmap.unfinished.empty()) {
    // Written in place: a regular file's bytes are on the disk before it
    // is closed; a device's are its own business.
    const bool flushed = GetFileType(file) != FILE_TYPE_DISK || FlushFileBuffers(file);
    const DWORD error = GetLastError();
    const bool closed = _close(fd) == 0;
    roadmap.file = no_file;
    if (!flushed) return failed(error);
    return closed;
  }
  // On the disk before it takes the old one's place, and no longer
  // hidden: with the old file's attributes and creation time.
  FILE_BASIC_INFO basic{};
  if (old_file.exists) {
    basic.CreationTime.LowPart = old_file.created.dwLowDateTime;
    basic.CreationTime.HighPart = static_cast<LONG>(old_file.created.dwHighDateTime);
    basic.FileAttributes = old_file.attributes & kept_attributes;
  } else {
    basic.FileAttributes = FILE_ATTRIBUTE_ARCHIVE;
  }
  if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;  // 0 keeps them
  const std::wstring target = wide(roadmap.target);
  bool done = FlushFileBuffers(file) &&
              SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic);
  // Taken from the console control handler only now, past the flush,
  // which may take a while: from here on it is renamed, or deleted here.
  if (!unfinished_handle.exchange(nullptr)) {
    errno = EINTR;  // the handler has it, and ends the program
    return false;
  }
  if (!done || !rename_over(file, target)) {
    const DWORD error = GetLastError();
    delete_on_close(file);
    _close(fd);
    roadmap.file = no_file;
    roadmap.unfinished.clear();
    return failed(error);
  }
  _close(fd);  // renamed already: what the close says changes nothing
  roadmap.file = no_file;
  roadmap.unfinished.clear();
  return true;
}

void abandon_roadmap_file(RoadmapFile& roadmap) {
  const int saved = errno;
  if (roadmap.file != no_file) {
    if (!roadmap.unfinished.empty()) {
      if (HANDLE file = unfinished_handle.exchange(nullptr)) delete_on_close(file);
    }
    _close(fd_of(roadmap.file));
  }
  roadmap.file = no_file;
  roadmap.unfinished.clear();
  errno = saved;
}

void remove_unfinished_roadmap() {
  // The file goes when the program ends and the system closes it.
  if (HANDLE file = unfinished_handle.exchange(nullptr)) delete_on_close(file);
}

// Windows has no file size signal.
void ignore_file_size_signal() {}
