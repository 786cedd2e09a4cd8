/*
 * Turns the kind of a failed file operation into its message: finds the kind's row in
 * kFileFailures, then takes the column for the operation or the opened file.
 */
#include "failure/messages.h"

#include <iterator>

namespace keldrix {
namespace {

const FileFailureRow& Row(FileErrorKind kind) {
  for (const FileFailureRow& row : kFileFailures) {
    if (row.Kind == kind) return row;
  }
  // kOther must stay the last row, since a kind without a row gets its messages too.
  return kFileFailures[std::size(kFileFailures) - 1];  // kOther
}

}  // namespace

std::string_view FileFailureMessage(FileErrorKind kind) { return Row(kind).ReadOrWrite; }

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

}  // namespace keldrix
