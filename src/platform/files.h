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

// Opens `path` as FileOpen does, except that a symbolic link at the file's name is followed
// only when it belongs to the user who runs the program, to root, or to the owner of the
// directory that holds it (the rule Linux applies in shared directories); any other link is
// refused as kRefused before anything is opened or created. For the files a local user could
// otherwise turn the program against: a link planted by someone else at such a name would make
// the program write, or create, a file of its own user's elsewhere.
FileErrorKind FileOpenTrusted(std::string_view path, OpenMode mode, FileHandle* handle);

// Reads up to `size` bytes; `*got` is less than `size` only at the end of the file.
FileErrorKind FileRead(FileHandle handle, char* buffer, std::size_t size, std::size_t* got);

// Writes all `size` bytes, or fails; a write the disk cannot take whole is kDiskFull. With
// `written`, `*written` is how many of the bytes reached the file, all of them on success.
FileErrorKind FileWrite(FileHandle handle, const char* data, std::size_t size,
                        std::size_t* written = nullptr);

FileErrorKind FileSeek(FileHandle handle, std::uint64_t offset);
FileErrorKind FileLength(FileHandle handle, std::uint64_t* length);

// Closes the handle and marks it closed. Closing a closed handle does nothing.
FileErrorKind FileClose(FileHandle* handle);

// Resolves `path` exactly as FileOpen does, for making a file beside it: `*native` is the path,
// in the platform's own form, of the file that FileOpen would open (an existing file found by
// its spelling or ignoring letter case) or create (the last component as given). Fails as
// FileOpen's lookup of the directories fails; nothing is opened or created.
FileErrorKind ResolvePath(std::string_view path, std::string* native);

}  // namespace keldrix

#endif  // KELDRIX_PLATFORM_FILES_H_
