// Windows resolves a path itself when a file is opened: drive letters, backslashes and letter
// case are left to the file system, so the path FileOpen would open is the path as given, once
// it converts as FileOpen converts it.
#include "platform/files.h"
#include "platform/windows/windows_platform.h"

namespace keldrix {

FileErrorKind ResolvePath(std::string_view path, std::string* native) {
  native->clear();
  std::wstring wide;
  if (!windows::WidePath(path, &wide)) return FileErrorKind::kBadName;
  native->assign(path);
  return FileErrorKind::kNone;
}

}  // namespace keldrix
