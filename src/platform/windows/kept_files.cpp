// Windows: the opens of the program's trusted files, and the replacement of a file that is
// otherwise written in place.
#include "platform/files.h"
#include "platform/replace.h"

namespace keldrix {

// A symbolic link on Windows takes an administrator, or developer mode, to make: a link at one
// of the program's names is followed as FileOpen follows it.
FileErrorKind FileOpenTrusted(std::string_view path, OpenMode mode, FileHandle* handle) {
  return FileOpen(path, mode, handle);
}

// Not done on Windows yet: the scene is written in place there. A replacement would resolve the
// path as FileOpen does, open the file as writing in place would (so that the same refusals hold),
// make the new file beside it with its security descriptor, and replace it keeping that
// (ReplaceFileW, or SetFileInformationByHandle with a POSIX-semantics rename).
FileErrorKind BeginReplacementOfFile(std::string_view, ReplacementFile* file) {
  file->Handle.Native = -1;
  file->Temporary.clear();
  file->Held = false;
  return FileErrorKind::kOther;
}

}  // namespace keldrix
