#include "textfile/try_file.h"

#include <algorithm>

namespace keldrix {

WholeFile ReadWholeFile(std::string_view path, std::size_t limit) {
  WholeFile whole;
  FileHandle handle;
  whole.Kind = FileOpen(path, OpenMode::kRead, &handle);
  whole.Opened = whole.Kind == FileErrorKind::kNone;
  if (!whole.Opened) return whole;
  char buffer[8192];
  std::size_t got = 0;
  do {
    const std::size_t want = std::min(sizeof buffer, limit - whole.Bytes.size());
    whole.Kind = FileRead(handle, buffer, want, &got);
    whole.Bytes.append(buffer, got);
  } while (whole.Kind == FileErrorKind::kNone && got == sizeof buffer &&
           whole.Bytes.size() < limit);
  if (whole.Kind == FileErrorKind::kNone) {
    whole.Kind = FileLength(handle, &whole.Length);
    if (whole.Kind != FileErrorKind::kNone) whole.Length = 0;
  }
  whole.Length = std::max<std::uint64_t>(whole.Length, whole.Bytes.size());
  FileClose(&handle);
  return whole;
}

}  // namespace keldrix
