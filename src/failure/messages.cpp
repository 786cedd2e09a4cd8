/*
 * Puts a file error into words by two separate routes. For reports, Row picks the line of
 * kFileFailures by kind and the calling function picks the column. FileErrorText has its own
 * switch and doesn't read that table.
 */
#include "failure/messages.h"

#include <iterator>

namespace keldrix {
namespace {

const FileFailureRow& Row(FileErrorKind kind) {
  for (const FileFailureRow& row : kFileFailures) {
    if (row.Kind == kind) return row;
  }
  // Relies on kOther staying the last row; a kind without a row, such as kNone, gets its messages
  // too.
  return kFileFailures[std::size(kFileFailures) - 1];  // kOther
}

}  // namespace

std::string_view FileFailureMessage(FileErrorKind kind) { return Row(kind).ReadOrWrite; }

// The column matters: kDiskFull gives "Path/File access error" when the history is opened, but
// "Disk full" for the scene.
std::string_view OpenFailureMessage(RunFile file, FileErrorKind kind) {
  const FileFailureRow& row = Row(kind);
  switch (file) {
    case RunFile::kConfig:
      return row.OpenConfig;
    case RunFile::kDropFile:
      return row.OpenDropFile;
    case RunFile::kHistory:
      return row.OpenHistory;
    case RunFile::kScene:
      return row.OpenScene;
  }
  return row.ReadOrWrite;
}

std::string_view FileErrorText(FileErrorKind kind) {
  switch (kind) {
    case FileErrorKind::kNone:
      return "no error";
    case FileErrorKind::kMissingFile:
      return "no such file";
    case FileErrorKind::kMissingPath:
      return "no such directory";
    case FileErrorKind::kLocked:
      return "in use";
    case FileErrorKind::kRefused:
      return "access refused";
    case FileErrorKind::kUntrusted:
      return "another user's directory, link or file is on its way, or it has another name";
    case FileErrorKind::kNotAFile:
      return "not a regular file";
    case FileErrorKind::kDirectoryFull:
      return "no room for a new file";
    case FileErrorKind::kDiskFull:
      return "disk full";
    case FileErrorKind::kTooManyFiles:
      return "too many open files";
    case FileErrorKind::kBadName:
      return "bad name";
    case FileErrorKind::kOther:
      // Shares the final return with values that no case names.
      break;
  }
  return "input/output error";
}

}  // namespace keldrix
