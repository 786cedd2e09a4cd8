#include "textfile/try_file.h"

#include <algorithm>

#include "platform/replace.h"
#include "platform/signals.h"

namespace keldrix {

FileErrorKind ReadWholeFile(std::string_view path, std::size_t limit, WholeFile* file,
                            Links links) {
  WholeFile& whole = *file;
  whole = WholeFile();
  FileHandle handle;
  FileErrorKind kind = links == Links::kAny
                           ? FileOpen(path, OpenMode::kRead, &handle)
                           : FileOpenTrusted(path, OpenMode::kRead, &handle,
                                             {.OwnedFile = links == Links::kTrustedOwned});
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

namespace {

// Writes the lines, each followed by CR LF, in chunks of up to 64 KiB, as a file written in
// place is written; a longer line goes out as it stands. `*line` is the line whose adding sent
// the failing write out, or the number of lines for the last write; `*written` counts the bytes
// that reached the file.
FileErrorKind WriteLines(FileHandle handle, std::span<const std::string> lines, std::size_t* line,
                         std::uint64_t* written) {
  constexpr std::size_t kChunk = 64 * 1024;
  *written = 0;
  const auto put = [&](std::string_view bytes) {
    std::size_t part = 0;
    const FileErrorKind kind = FileWrite(handle, bytes.data(), bytes.size(), &part);
    *written += part;
    return kind;
  };
  std::string out;
  for (*line = 0; *line < lines.size(); ++*line) {
    const std::string& text = lines[*line];
    if (out.size() + text.size() > kChunk && !out.empty()) {
      const FileErrorKind kind = put(out);
      out.clear();
      if (kind != FileErrorKind::kNone) return kind;
    }
    if (text.size() >= kChunk) {
      const FileErrorKind kind = put(text);
      if (kind != FileErrorKind::kNone) return kind;
    } else {
      out += text;
    }
    out += "\r\n";
  }
  return out.empty() ? FileErrorKind::kNone : put(out);
}

std::uint64_t TextLength(std::span<const std::string> lines) {
  std::uint64_t length = 0;
  for (const std::string& line : lines) length += line.size() + 2;
  return length;
}

}  // namespace

FileErrorKind WriteWholeTextFile(std::string_view path, std::span<const std::string> lines,
                                 TextFileWrite* where, TrustRules rules) {
  *where = TextFileWrite();
  ReplacementFile file;
  const FileErrorKind replaced = [&] {
    FileErrorKind kind = BeginReplacementOfFile(path, &file, rules);
    if (kind != FileErrorKind::kNone) return kind;
    std::size_t line = 0;
    std::uint64_t written = 0;
    kind = WriteLines(file.Handle, lines, &line, &written);
    if (kind != FileErrorKind::kNone) {
      where->Stage = TextFileStage::kRoom;  // a new file's write fails only for want of room
      AbandonReplacement(&file);
      return kind;
    }
    return CommitReplacement(&file);
  }();
  if (replaced == FileErrorKind::kNone || PendingBreak() != BreakKind::kNone) return replaced;

  FileHandle handle;
  FileErrorKind kind = FileOpenTrusted(path, OpenMode::kExisting, &handle, rules);
  if (kind == FileErrorKind::kMissingFile) return replaced;  // only ever replaced
  *where = TextFileWrite{.InPlace = true};
  if (kind != FileErrorKind::kNone) return kind;
  // The room for the whole new file first: once the disk has given it, no write of it can fail
  // for want of space. The file is cut to its new length only once it is written.
  std::uint64_t old_length = 0;
  const std::uint64_t length = TextLength(lines);
  kind = FileLength(handle, &old_length);
  if (kind == FileErrorKind::kNone) kind = FileReserve(handle, length);
  if (kind != FileErrorKind::kNone) {
    where->Stage = TextFileStage::kRoom;
    FileClose(&handle);
    return kind;
  }
  std::uint64_t written = 0;
  kind = WriteLines(handle, lines, &where->Line, &written);
  where->Stage = where->Line < lines.size() ? TextFileStage::kLine : TextFileStage::kClose;
  if (kind != FileErrorKind::kNone && written == 0) {
    FileTruncate(handle, old_length);  // nothing was written over it: the old file stays whole
  } else if (kind == FileErrorKind::kNone && length < old_length) {
    kind = FileTruncate(handle, length);
  }
  const FileErrorKind closed = FileClose(&handle);
  return kind != FileErrorKind::kNone ? kind : closed;
}

}  // namespace keldrix
