// Every message the program reports, and which message each failed file operation gives.
#ifndef KELDRIX_FAILURE_MESSAGES_H_
#define KELDRIX_FAILURE_MESSAGES_H_

#include <string_view>

#include "platform/files.h"

namespace keldrix {

// The failure messages of the program.
inline constexpr std::string_view kFileNotFound = "File not found";
inline constexpr std::string_view kInputPastEnd = "Input past end of file";
inline constexpr std::string_view kPathNotFound = "Path not found";
inline constexpr std::string_view kAccessError = "Path/File access error";
inline constexpr std::string_view kPermissionDenied = "Permission denied";
inline constexpr std::string_view kTooManyFiles = "Too many files";
inline constexpr std::string_view kDiskFull = "Disk full";
inline constexpr std::string_view kBadFileName = "Bad file name";
inline constexpr std::string_view kBadFileNameOrNumber = "Bad file name or number";
inline constexpr std::string_view kOutOfMemory = "Out of memory";
inline constexpr std::string_view kInternalError = "Internal error";

// The files of a run, as far as a refused open of each is reported differently.
enum class RunFile {
  kConfig,    // KELDRIX.CFG
  kDropFile,  // Door.Sys
  kHistory,   // Keldrix.dat
  kScene,     // the scene at the configured path
};

// The message of each failed file operation, by kind: a column for reads and writes, one for
// the open of each file. The history's differs most: its open creates a missing file.
struct FileFailureRow {
  FileErrorKind Kind;
  std::string_view ReadOrWrite;
  std::string_view OpenConfig;
  std::string_view OpenDropFile;
  std::string_view OpenHistory;
  std::string_view OpenScene;
};

// clang-format off
inline constexpr FileFailureRow kFileFailures[] = {
    // kind                         read, write        KELDRIX.CFG        Door.Sys           Keldrix.dat        scene
    {FileErrorKind::kMissingFile,   kFileNotFound,     kFileNotFound,     kFileNotFound,     kPathNotFound,     kFileNotFound},
    {FileErrorKind::kMissingPath,   kPathNotFound,     kPathNotFound,     kPathNotFound,     kPathNotFound,     kPathNotFound},
    {FileErrorKind::kLocked,        kPermissionDenied, kPermissionDenied, kPermissionDenied, kAccessError,      kPermissionDenied},
    {FileErrorKind::kRefused,       kAccessError,      kAccessError,      kAccessError,      kAccessError,      kAccessError},
    {FileErrorKind::kUntrusted,     kAccessError,      kAccessError,      kAccessError,      kAccessError,      kAccessError},
    {FileErrorKind::kNotAFile,      kAccessError,      kAccessError,      kAccessError,      kAccessError,      kAccessError},
    {FileErrorKind::kDirectoryFull, kTooManyFiles,     kTooManyFiles,     kTooManyFiles,     kTooManyFiles,     kTooManyFiles},
    {FileErrorKind::kDiskFull,      kDiskFull,         kDiskFull,         kDiskFull,         kAccessError,      kDiskFull},
    {FileErrorKind::kTooManyFiles,  kTooManyFiles,     kTooManyFiles,     kTooManyFiles,     kTooManyFiles,     kTooManyFiles},
    {FileErrorKind::kBadName,       kBadFileName,      kBadFileName,      kBadFileName,      kAccessError,      kBadFileName},
    {FileErrorKind::kOther,         kAccessError,      kAccessError,      kAccessError,      kAccessError,      kTooManyFiles},
};
// clang-format on

// The message for a failed read, write, seek, length or close; `kind` is not kNone.
std::string_view FileFailureMessage(FileErrorKind kind);

// The message for a failed open of `file`; `kind` is not kNone.
std::string_view OpenFailureMessage(RunFile file, FileErrorKind kind);

// A failed file operation in words, for the companions' lines: "no such file", "access
// refused", ... The one wording of each kind.
std::string_view FileErrorText(FileErrorKind kind);

}  // namespace keldrix

#endif  // KELDRIX_FAILURE_MESSAGES_H_
