// File services of the platform: plain handles and error kinds, no virtual calls.
// One implementation per platform is linked in: posix/files.cpp or windows/files.cpp.
#ifndef KELDRIX_PLATFORM_FILES_H_
#define KELDRIX_PLATFORM_FILES_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace keldrix {

// What went wrong with a file operation, in the terms the program reports.
enum class FileErrorKind {
  kNone,           // success
  kMissingFile,    // the file does not exist
  kMissingPath,    // a directory on the path does not exist
  kLocked,         // refused as a sharing or lock violation
  kRefused,        // any other refusal of access
  kUntrusted,      // refused by the rule of trusted paths (FileOpenTrusted): another user's
                   // directory, link or file is on the way, or the file has another name
  kNotAFile,       // a directory, FIFO, socket or device: only regular files are opened
  kDirectoryFull,  // a new file cannot be made: the directory or disk is full
  kDiskFull,       // a write could not put all its bytes on the disk
  kTooManyFiles,   // the process or the system has too many open files
  kBadName,        // the name cannot be a file name here
  kOther,          // any other failure (an I/O error, say)
};

enum class OpenMode {
  kRead,       // an existing file, reading only
  kReadWrite,  // reading and writing, creating a missing file; nothing is emptied
  kWriteOnly,  // writing only, creating a missing file; nothing is emptied
  kFresh,      // writing only, created or emptied
  kExisting,   // writing only, an existing file (a missing one is kMissingFile); nothing is
               // emptied
};

// No platform opens a path longer than this many bytes: Windows takes at most 32,767
// characters, Linux 4,095 bytes.
inline constexpr std::size_t kLongestPath = 32767;

struct FileHandle {
  std::intptr_t Native = -1;  // a file descriptor or a HANDLE
};

// Opens `path`. A path may be written in MS-DOS form (drive letter, backslashes, any letter
// case); each platform resolves it to one of its own files. A file that is created gets the
// spelling of the last component as given.
FileErrorKind FileOpen(std::string_view path, OpenMode mode, FileHandle* handle);

// What a trusted open asks of the file at the end of the path, beyond the rule for the path.
struct TrustRules {
  bool ExactName = false;  // the last component only in its spelling, never ignoring letter case
  bool OwnedFile = false;  // a file only read, whose lines decide what the program writes: it
                           // must belong to the user who runs the program or to root
};

// Opens `path` as FileOpen does, but only through a path that no other user controls, for the
// files a local user could otherwise turn the program against. On POSIX every directory on the
// way (the starting one, the root or the current directory, included) and every symbolic link
// followed must belong to the user who runs the program or to root; a name that is missing in
// its spelling is looked up ignoring letter case only among entries of theirs, so that a
// look-alike of another user's is never taken; and the file must be a regular file of one name
// (another name may be any file of the user's). Anything else is refused as kUntrusted before
// anything is opened, created or emptied. On Windows, where links take an administrator to
// make, only the rule of one name applies.
FileErrorKind FileOpenTrusted(std::string_view path, OpenMode mode, FileHandle* handle,
                              TrustRules rules = {});

// Reads up to `size` bytes; `*got` is less than `size` only at the end of the file.
FileErrorKind FileRead(FileHandle handle, char* buffer, std::size_t size, std::size_t* got);

// Writes all `size` bytes, or fails; a write the disk cannot take whole is kDiskFull. With
// `written`, `*written` is how many of the bytes reached the file, all of them on success.
FileErrorKind FileWrite(FileHandle handle, const char* data, std::size_t size,
                        std::size_t* written = nullptr);

// Gives the open file room on the disk for its first `length` bytes, making it that long when it
// is shorter (bytes past the old end read as 0 until written), so that writing them cannot then
// fail for want of space (where the file system writes in place: a copy-on-write one, such as
// btrfs, may still refuse). On failure (a full disk, a quota, the file-size limit: kDiskFull)
// the file keeps its old length and bytes. Nothing is cut and the position is not moved.
FileErrorKind FileReserve(FileHandle handle, std::uint64_t length);

// Makes the open file `length` bytes long, cutting what lies past them. The position is not
// moved.
FileErrorKind FileTruncate(FileHandle handle, std::uint64_t length);

FileErrorKind FileSeek(FileHandle handle, std::uint64_t offset);
FileErrorKind FileLength(FileHandle handle, std::uint64_t* length);

// Closes the handle and marks it closed. Closing a closed handle does nothing.
FileErrorKind FileClose(FileHandle* handle);

// Which file an open handle is: its device (volume) and its number there.
struct FileIdentity {
  std::uint64_t Device = 0;
  std::uint64_t Index = 0;
  bool Known = false;
};

FileIdentity FileIdentityOf(FileHandle handle);

// Whether the name `path` (a path of the host system, a link at its end not followed) is the
// file `file` now.
bool NameIsFile(std::string_view path, const FileIdentity& file);

// Resolves `path` exactly as FileOpen does, for making a file beside it: `*native` is the path,
// in the platform's own form, of the file that FileOpen would open (an existing file found by
// its spelling or ignoring letter case) or create (the last component as given). Fails as
// FileOpen's lookup of the directories fails; nothing is opened or created.
FileErrorKind ResolvePath(std::string_view path, std::string* native);

// ResolvePath by the rule of FileOpenTrusted: the directories as a trusted open finds them (a
// link at the last component is not followed). Fails as that open's walk fails.
FileErrorKind ResolvePathTrusted(std::string_view path, std::string* native);

}  // namespace keldrix

#endif  // KELDRIX_PLATFORM_FILES_H_
