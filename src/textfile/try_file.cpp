#include "textfile/try_file.h"

#include <algorithm>

#include "platform/replace.h"

namespace keldrix {

FileErrorKind ReadWholeFile(std::string_view path, std::size_t limit, WholeFile* file) {
  WholeFile& whole = *file;
  whole = WholeFile();
  FileHandle handle;
  FileErrorKind kind = FileOpen(path, OpenMode::kRead, &handle);
  whole.Opened = kind == FileErrorKind::kNone;
  if (!whole.Opened) return kind;
  char buffer[8192];
  std::size_t got = 0;
  do {
    const std::size_t want = std::min(sizeof buffer, limit - whole.Bytes.size());
    kind = FileRead(handle, buffer, want, &got);
    whole.Bytes.append(buffer, got);
  } while (kind == FileErrorKind::kNone && got == sizeof buffer && whole.Bytes.size() < limit);
  if (kind == FileErrorKind::kNone) {
    kind = FileLength(handle, &whole.Length);
    if (kind != FileErrorKind::kNone) whole.Length = 0;
  }
  whole.Length = std::max<std::uint64_t>(whole.Length, whole.Bytes.size());
  FileClose(&handle);
  return kind;
}

FileErrorKind TryReplaceTextFile(std::string_view path, std::span<const std::string> lines) {
  ReplacementFile file;
  FileErrorKind kind = BeginReplacementOfFile(path, &file);
  if (kind != FileErrorKind::kNone) return kind;
  // Text goes out in chunks of up to 64 KiB, as a file written in place is written; a longer
  // line goes out as it stands.
  constexpr std::size_t kChunk = 64 * 1024;
  std::string out;
  for (const std::string& line : lines) {
    if (kind != FileErrorKind::kNone) break;
    if (out.size() + line.size() > kChunk && !out.empty()) {
      kind = FileWrite(file.Handle, out.data(), out.size());
      out.clear();
    }
    if (kind == FileErrorKind::kNone && line.size() >= kChunk) {
      kind = FileWrite(file.Handle, line.data(), line.size());
    } else {
      out += line;
    }
    out += "\r\n";
  }
  if (kind == FileErrorKind::kNone && !out.empty()) {
    kind = FileWrite(file.Handle, out.data(), out.size());
  }
  if (kind != FileErrorKind::kNone) {
    AbandonReplacement(&file);
    return kind;
  }
  return CommitReplacement(&file);
}

}  // namespace keldrix
