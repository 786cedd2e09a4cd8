// The Windows file layer: error kinds, sharing with other programs, locks, and paths used as
// Windows gives them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/lock.h"
#include "platform/windows/windows_platform.h"
#include "testing/test_util.h"
#include "textfile/data_file.h"
#include "textfile/try_file.h"

namespace keldrix {
namespace {

using ::keldrix::testing::ReadFileBytes;
using ::keldrix::testing::TempDir;
using ::keldrix::testing::UnderWine;
using ::keldrix::testing::WriteFileBytes;

std::wstring Wide(const std::string& path) {
  std::wstring wide;
  EXPECT_TRUE(windows::WidePath(path, &wide)) << path;
  return wide;
}

// Another program's handle on a file, with its own access and sharing.
class OtherHandle {
 public:
  OtherHandle(const std::string& path, DWORD access, DWORD share)
      : handle_(CreateFileW(Wide(path).c_str(), access, share, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr)),
        error_(GetLastError()) {}
  ~OtherHandle() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  OtherHandle(const OtherHandle&) = delete;
  OtherHandle& operator=(const OtherHandle&) = delete;

  bool Ok() const { return handle_ != INVALID_HANDLE_VALUE; }
  DWORD Error() const { return error_; }
  HANDLE Get() const { return handle_; }

 private:
  HANDLE handle_;
  DWORD error_;
};

// A file opened through the layer, closed at the end of the scope.
struct Opened {
  FileHandle Handle;
  FileErrorKind Kind;
  Opened(const std::string& path, OpenMode mode) : Kind(FileOpen(path, mode, &Handle)) {}
  ~Opened() { FileClose(&Handle); }
};

TEST(WindowsErrorTest, EachErrorCodeHasTheKindOfItsPosixCounterpart) {
  struct Case {
    DWORD error;
    FileErrorKind kind;           // opening or writing an existing file
    FileErrorKind creating_kind;  // making a new file
  };
  const Case kCases[] = {
      {ERROR_SUCCESS, FileErrorKind::kNone, FileErrorKind::kNone},
      {ERROR_FILE_NOT_FOUND, FileErrorKind::kMissingFile, FileErrorKind::kMissingPath},
      {ERROR_PATH_NOT_FOUND, FileErrorKind::kMissingPath, FileErrorKind::kMissingPath},
      // NTFS, for a path whose directory part is a file; wine says ERROR_PATH_NOT_FOUND.
      {ERROR_DIRECTORY, FileErrorKind::kMissingPath, FileErrorKind::kMissingPath},
      {ERROR_INVALID_DRIVE, FileErrorKind::kMissingPath, FileErrorKind::kMissingPath},
      {ERROR_SHARING_VIOLATION, FileErrorKind::kLocked, FileErrorKind::kLocked},
      {ERROR_LOCK_VIOLATION, FileErrorKind::kLocked, FileErrorKind::kLocked},
      {ERROR_USER_MAPPED_FILE, FileErrorKind::kLocked, FileErrorKind::kLocked},
      {ERROR_ACCESS_DENIED, FileErrorKind::kRefused, FileErrorKind::kRefused},
      {ERROR_WRITE_PROTECT, FileErrorKind::kRefused, FileErrorKind::kRefused},
      {ERROR_NETWORK_ACCESS_DENIED, FileErrorKind::kRefused, FileErrorKind::kRefused},
      {ERROR_LOGON_FAILURE, FileErrorKind::kRefused, FileErrorKind::kRefused},
      {ERROR_CANNOT_MAKE, FileErrorKind::kDirectoryFull, FileErrorKind::kDirectoryFull},
      {ERROR_DISK_FULL, FileErrorKind::kDiskFull, FileErrorKind::kDirectoryFull},
      {ERROR_HANDLE_DISK_FULL, FileErrorKind::kDiskFull, FileErrorKind::kDirectoryFull},
      {ERROR_TOO_MANY_OPEN_FILES, FileErrorKind::kTooManyFiles, FileErrorKind::kTooManyFiles},
      {ERROR_INVALID_NAME, FileErrorKind::kBadName, FileErrorKind::kBadName},
      {ERROR_BAD_PATHNAME, FileErrorKind::kBadName, FileErrorKind::kBadName},
      {ERROR_FILENAME_EXCED_RANGE, FileErrorKind::kBadName, FileErrorKind::kBadName},
      {ERROR_CRC, FileErrorKind::kOther, FileErrorKind::kOther},
      {ERROR_NOT_READY, FileErrorKind::kOther, FileErrorKind::kOther},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE("Windows error " + std::to_string(c.error));
    EXPECT_EQ(windows::KindFromWindowsError(c.error, false), c.kind);
    EXPECT_EQ(windows::KindFromWindowsError(c.error, true), c.creating_kind);
  }
}

TEST(WindowsFileTest, MissingFilesPathsAndDrivesDirectoriesAndBadNames) {
  TempDir dir;
  CreateDirectoryW(Wide(dir.File("sub")).c_str(), nullptr);
  // A drive letter that no drive has.
  std::string no_drive;
  const DWORD drives = GetLogicalDrives();
  for (char letter = 'Q'; letter <= 'Y' && no_drive.empty(); ++letter) {
    if ((drives & (1u << (letter - 'A'))) == 0) no_drive = std::string(1, letter) + ":\\x.rip";
  }
  ASSERT_FALSE(no_drive.empty()) << "every drive letter from Q to Y is in use";
  struct Case {
    std::string path;
    OpenMode mode;
    FileErrorKind kind;
  };
  const Case kCases[] = {
      {dir.File("none.dat"), OpenMode::kRead, FileErrorKind::kMissingFile},
      {dir.File("nodir\\x.rip"), OpenMode::kRead, FileErrorKind::kMissingPath},
      {dir.File("nodir\\x.rip"), OpenMode::kFresh, FileErrorKind::kMissingPath},
      {dir.File("nodir\\x.rip"), OpenMode::kReadWrite, FileErrorKind::kMissingPath},
      {no_drive, OpenMode::kFresh, FileErrorKind::kMissingPath},
      {dir.File("sub"), OpenMode::kFresh, FileErrorKind::kRefused},
      {dir.File("sub"), OpenMode::kReadWrite, FileErrorKind::kRefused},
      {dir.File("a*b.rip"), OpenMode::kFresh, FileErrorKind::kBadName},
      {dir.File("a?b.rip"), OpenMode::kFresh, FileErrorKind::kBadName},
      {dir.File("a|b.rip"), OpenMode::kFresh, FileErrorKind::kBadName},
      {dir.File(std::string("a\0b", 3)), OpenMode::kFresh, FileErrorKind::kBadName},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE("path " + c.path + ", mode " + std::to_string(static_cast<int>(c.mode)));
    Opened file(c.path, c.mode);
    EXPECT_EQ(file.Kind, c.kind);
    EXPECT_EQ(file.Handle.Native, -1);
  }
}

TEST(WindowsFileTest, PathsAreUsedAsWindowsGivesThemAndNewFilesKeepTheirSpelling) {
  TempDir dir;
  CreateDirectoryW(Wide(dir.File("Display")).c_str(), nullptr);
  WriteFileBytes(dir.File("Display\\scene.rip"), "old bytes");
  std::string upper = dir.Path() + "\\DISPLAY\\SCENE.RIP";
  {
    Opened file(upper, OpenMode::kFresh);
    ASSERT_EQ(file.Kind, FileErrorKind::kNone);
    ASSERT_EQ(FileWrite(file.Handle, "new", 3), FileErrorKind::kNone);
  }
  EXPECT_EQ(ReadFileBytes(dir.File("Display/scene.rip")), "new");
  {
    Opened file(dir.File("Display\\New.Rip"), OpenMode::kFresh);
    ASSERT_EQ(file.Kind, FileErrorKind::kNone);
  }
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(Wide(dir.File("Display\\*")).c_str(), &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  do {
    if (found.cFileName[0] != L'.') names.emplace_back(found.cFileName);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::wstring>{L"New.Rip", L"scene.rip"}));
}

// A path from the system (the command line, PATH, the current directory) narrowed to the OEM
// code page (437 here): a character the code page lacks is refused, never a look-alike.
TEST(WindowsFileTest, APathFromTheSystemHoldsNoLookAlikeOfACharacterTheCodePageLacks) {
  if (GetOEMCP() != 437) GTEST_SKIP() << "the OEM code page here is " << GetOEMCP() << ", not 437";
  struct Case {
    std::wstring wide;
    std::string narrow;
  };
  const Case kCases[] = {
      {L"C:\\bbs\\caf\u00e9", "C:\\bbs\\caf\x82"},
      {L"C:\\bbs\\\u0100keldrix", std::string("C:\\bbs\\\0keldrix", 15)},  // not "Akeldrix"
      {L"x\U0001F600y", std::string("x\0y", 3)},                           // a surrogate pair
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(windows::NarrowPath(c.wide), c.narrow);
    std::wstring back;
    EXPECT_EQ(windows::WidePath(windows::NarrowPath(c.wide), &back),
              c.narrow.find('\0') == std::string::npos);
  }
  Opened file(windows::NarrowPath(L"\u0100keldrix"), OpenMode::kFresh);
  EXPECT_EQ(file.Kind, FileErrorKind::kBadName);
}

// Windows without long paths refuses a current directory of more than 258 characters, saying
// at times that it is not there; wine has no such limit, so the rule is shown here alone.
TEST(WindowsFileTest, ADirectoryPastTheLengthLimitIsTooLongNotMissing) {
  struct Case {
    DWORD error;
    std::size_t full_length;  // with the NUL
    bool there;
    bool too_long;
  };
  const Case kCases[] = {
      {ERROR_FILENAME_EXCED_RANGE, 300, true, true}, {ERROR_PATH_NOT_FOUND, 300, true, true},
      {ERROR_PATH_NOT_FOUND, 300, false, false},  // missing, however long
      {ERROR_PATH_NOT_FOUND, 259, true, false},   // 258 characters: within the limit
      {ERROR_PATH_NOT_FOUND, 260, true, true},       {ERROR_ACCESS_DENIED, 300, true, false},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(windows::EnteringFailedForLength(c.error, c.full_length, c.there), c.too_long)
        << c.error << " " << c.full_length << " " << c.there;
  }
}

TEST(WindowsFileTest, AFileHeldWithoutSharingIsASharingViolationInEveryMode) {
  TempDir dir;
  const std::string path = dir.File("Door.Sys");
  WriteFileBytes(path, "held");
  {
    OtherHandle other(path, GENERIC_READ, 0);
    ASSERT_TRUE(other.Ok()) << other.Error();
    for (OpenMode mode :
         {OpenMode::kRead, OpenMode::kReadWrite, OpenMode::kWriteOnly, OpenMode::kFresh}) {
      SCOPED_TRACE("mode " + std::to_string(static_cast<int>(mode)));
      Opened file(path, mode);
      EXPECT_EQ(file.Kind, FileErrorKind::kLocked);
    }
  }
  EXPECT_EQ(ReadFileBytes(path), "held");
}

TEST(WindowsFileTest, OpenFilesShareReadingAndWritingWithOtherPrograms) {
  TempDir dir;
  const std::string path = dir.File("Keldrix.dat");
  Opened ours(path, OpenMode::kReadWrite);
  ASSERT_EQ(ours.Kind, FileErrorKind::kNone);
  ASSERT_EQ(FileWrite(ours.Handle, "ours", 4), FileErrorKind::kNone);
  // Another program may read and write the file meanwhile, and sees what was written.
  OtherHandle other(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_TRUE(other.Ok()) << other.Error();
  char bytes[8] = {};
  DWORD got = 0;
  ASSERT_TRUE(ReadFile(other.Get(), bytes, sizeof bytes, &got, nullptr));
  EXPECT_EQ(std::string(bytes, got), "ours");
  // A second handle of our own on the same file opens too.
  Opened again(path, OpenMode::kRead);
  EXPECT_EQ(again.Kind, FileErrorKind::kNone);
}

TEST(WindowsFileTest, UpdateFallsBackToReadingWhenAnotherProgramShutsOutWriters) {
  TempDir dir;
  const std::string path = dir.File("Keldrix.dat");
  WriteFileBytes(path, "records");
  OtherHandle reader(path, GENERIC_READ, FILE_SHARE_READ);
  ASSERT_TRUE(reader.Ok()) << reader.Error();
  DataFile file;
  ASSERT_EQ(TryOpenDataFile(file, path, DataOpen::kUpdate), FileErrorKind::kNone);
  char bytes[16];
  std::size_t got = 0;
  ASSERT_EQ(FileRead(file.Handle, bytes, sizeof bytes, &got), FileErrorKind::kNone);
  EXPECT_EQ(std::string(bytes, got), "records");
  EXPECT_EQ(FileWrite(file.Handle, "x", 1), FileErrorKind::kRefused);
  CloseDataFileAtOnce(file);
}

TEST(WindowsFileTest, ALockedRangeIsALockViolation) {
  TempDir dir;
  const std::string path = dir.File("Keldrix.dat");
  WriteFileBytes(path, std::string(460, 'r'));
  OtherHandle other(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_TRUE(other.Ok()) << other.Error();
  OVERLAPPED at = {};
  ASSERT_TRUE(
      LockFileEx(other.Get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 46, 0, &at));
  Opened file(path, OpenMode::kReadWrite);
  ASSERT_EQ(file.Kind, FileErrorKind::kNone);  // a lock never stops the open
  if (UnderWine()) {
    GTEST_SKIP() << "wine lets reads and writes into a range another handle locked succeed; "
                    "only Windows refuses them";
  }
  char bytes[46];
  std::size_t got = 0;
  EXPECT_EQ(FileRead(file.Handle, bytes, sizeof bytes, &got), FileErrorKind::kLocked);
  EXPECT_EQ(FileWrite(file.Handle, "x", 1), FileErrorKind::kLocked);
}

TEST(WindowsFileTest, AWriteTheDiskCannotTakeIsDiskFull) {
  if (!UnderWine()) GTEST_SKIP() << "Windows has no device that is always full";
  // wine shows the host's files on drive Z:, /dev/full among them. It is a device, which
  // FileOpen refuses, so the handle is opened here.
  OtherHandle full("Z:\\dev\\full", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_TRUE(full.Ok()) << full.Error();
  FileHandle handle;
  handle.Native = reinterpret_cast<std::intptr_t>(full.Get());
  EXPECT_EQ(FileWrite(handle, "scene\r\n", 7), FileErrorKind::kDiskFull);
}

// Only a file on a disk is a file: a device opens, and is closed again and refused as no
// file, as on Linux.
TEST(WindowsFileTest, ADeviceOrANamedPipeIsRefusedInEveryMode) {
  const std::string pipe = "\\\\.\\pipe\\keldrix-test-" + std::to_string(GetCurrentProcessId());
  std::vector<std::string> devices = {"NUL", "nul", pipe};
  if (UnderWine()) devices.push_back("Z:\\dev\\null");
  const std::wstring pipe_name = Wide(pipe);
  for (const std::string& device : devices) {
    for (OpenMode mode :
         {OpenMode::kRead, OpenMode::kReadWrite, OpenMode::kWriteOnly, OpenMode::kFresh}) {
      SCOPED_TRACE(device + ", mode " + std::to_string(static_cast<int>(mode)));
      // Each open takes one instance of the pipe, which then waits for its next client.
      HANDLE server = INVALID_HANDLE_VALUE;
      if (device == pipe) {
        server = CreateNamedPipeW(pipe_name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE,
                                  PIPE_UNLIMITED_INSTANCES, 65536, 65536, 0, nullptr);
        ASSERT_NE(server, INVALID_HANDLE_VALUE) << GetLastError();
      }
      {
        Opened file(device, mode);
        EXPECT_EQ(file.Kind, FileErrorKind::kNotAFile);
        EXPECT_EQ(file.Handle.Native, -1);
      }
      if (server != INVALID_HANDLE_VALUE) CloseHandle(server);
    }
  }
}

// A BBS may rename or delete Door.Sys, to put the next caller's in its place, while the
// program reads it; what was opened reads on as it was.
TEST(WindowsFileTest, AnOpenFileMayBeRenamedAndDeletedByAnotherProgram) {
  TempDir dir;
  const std::string path = dir.File("Door.Sys");
  WriteFileBytes(path, "this caller");
  Opened ours(path, OpenMode::kRead);
  ASSERT_EQ(ours.Kind, FileErrorKind::kNone);
  ASSERT_TRUE(MoveFileExW(Wide(path).c_str(), Wide(dir.File("Door.Old")).c_str(), 0))
      << GetLastError();
  WriteFileBytes(path, "next caller");
  EXPECT_TRUE(DeleteFileW(Wide(dir.File("Door.Old")).c_str())) << GetLastError();
  char bytes[16];
  std::size_t got = 0;
  ASSERT_EQ(FileRead(ours.Handle, bytes, sizeof bytes, &got), FileErrorKind::kNone);
  EXPECT_EQ(std::string(bytes, got), "this caller");
  EXPECT_EQ(ReadFileBytes(path), "next caller");
}

// The lock file is held without sharing its deletion: while any node holds it, nobody can remove
// or rename it, so that the lock can never be lost as on POSIX; and it stays the one at its name.
TEST(WindowsFileTest, AHeldLockFileCannotBeRemovedOrRenamed) {
  TempDir dir;
  const std::string lock_file = dir.File("Keldrix.lck");
  DirectoryLock lock;
  FileErrorKind error = FileErrorKind::kNone;
  ASSERT_EQ(TakeDirectoryLock(lock_file, 0, &lock, &error), LockResult::kTaken);
  std::wstring wide;
  std::wstring renamed;
  ASSERT_TRUE(windows::WidePath(lock_file, &wide));
  ASSERT_TRUE(windows::WidePath(lock_file + ".old", &renamed));
  EXPECT_FALSE(DeleteFileW(wide.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(MoveFileExW(wide.c_str(), renamed.c_str(), 0));
  EXPECT_TRUE(DirectoryLockHeld(lock, lock_file));
  ReleaseDirectoryLock(&lock);
  EXPECT_TRUE(DeleteFileW(wide.c_str())) << GetLastError();
}

// A file of two names is refused by the trusted open: writing it would write the other name.
TEST(WindowsFileTest, ATrustedOpenRefusesAFileOfTwoNames) {
  TempDir dir;
  WriteFileBytes(dir.File("Keldrix.dat"), "old");
  std::wstring file;
  std::wstring other;
  ASSERT_TRUE(windows::WidePath(dir.File("Keldrix.dat"), &file));
  ASSERT_TRUE(windows::WidePath(dir.File("other.dat"), &other));
  ASSERT_TRUE(CreateHardLinkW(other.c_str(), file.c_str(), nullptr)) << GetLastError();
  FileHandle handle;
  EXPECT_EQ(FileOpenTrusted(dir.File("Keldrix.dat"), OpenMode::kReadWrite, &handle),
            FileErrorKind::kUntrusted);
  EXPECT_EQ(handle.Native, -1);
  EXPECT_EQ(ReadFileBytes(dir.File("other.dat")), "old");
}

}  // namespace
}  // namespace keldrix
