#include "textfile/data_file.h"

#include <algorithm>
#include <cstring>

#include "failure/run_failure.h"
#include "textfile/try_file.h"

namespace keldrix {
namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

// Reads the next chunk of the file. Returns false when the file has no more bytes: at its
// physical end, or at its first byte 26, beyond which nothing is ever taken.
bool Refill(DataFile& file) {
  file.InPos = 0;
  file.InEnd = 0;
  if (file.InExhausted) return false;
  ActOnBreak();  // a line may be long enough to read for minutes
  if (!file.In) file.In = std::make_unique<char[]>(kBufferSize);
  std::size_t got = 0;
  const FileErrorKind kind = FileRead(file.Handle, file.In.get(), kBufferSize, &got);
  if (kind != FileErrorKind::kNone) FailFile(kind);
  if (got == 0) file.InExhausted = true;
  const void* end_byte = std::memchr(file.In.get(), kEndOfFileByte, got);
  if (end_byte != nullptr) {
    got = static_cast<std::size_t>(static_cast<const char*>(end_byte) - file.In.get());
    file.InExhausted = true;
  }
  file.InEnd = got;
  for (std::size_t& next : file.NextSpecial) next = kNotSearched;
  return got > 0;
}

constexpr char kSpecial[3] = {0, '\n', '\r'};
constexpr std::size_t kShortRun = 32;

bool Ordinary(char c) { return c != 0 && c != '\n' && c != '\r'; }

// The position of the next byte 0, LF or CR at or after InPos, or InEnd.
std::size_t NextSpecialByte(DataFile& file) {
  std::size_t nearest = file.InEnd;
  for (int i = 0; i < 3; ++i) {
    std::size_t& next = file.NextSpecial[i];
    if (next == kNotSearched || next < file.InPos) {
      const void* found =
          std::memchr(file.In.get() + file.InPos, kSpecial[i], file.InEnd - file.InPos);
      next = found == nullptr
                 ? file.InEnd
                 : static_cast<std::size_t>(static_cast<const char*>(found) - file.In.get());
    }
    if (next < nearest) nearest = next;
  }
  return nearest;
}

// Reads one line, handing its bytes to `sink` in runs. A line that has begun is ended by the
// end of the file; a line that cannot begin is "Input past end of file".
template <typename Sink>
void ScanLine(DataFile& file, Sink& sink) {
  if (AtEndOfFile(file)) Fail(kInputPastEnd);
  bool after_lf = false;  // the previous byte was an LF that belongs to the line
  for (;;) {
    if (file.InPos == file.InEnd && !Refill(file)) return;
    const char* data = file.In.get();
    // Short runs are looked at byte by byte; a long one is searched for with memchr.
    std::size_t run_end = file.InPos;
    const std::size_t near_end = std::min(file.InEnd, file.InPos + kShortRun);
    while (run_end < near_end && Ordinary(data[run_end])) ++run_end;
    if (run_end == near_end && run_end < file.InEnd) run_end = NextSpecialByte(file);
    if (run_end > file.InPos) {
      sink.Append(data + file.InPos, run_end - file.InPos);
      file.InPos = run_end;
      after_lf = false;
      continue;
    }
    const char c = data[file.InPos++];
    if (c == '\n') {
      sink.Append(&c, 1);
      after_lf = true;
    } else if (c == '\r' && after_lf) {
      sink.Append(&c, 1);
      after_lf = false;
    } else if (c == '\r') {
      if (file.InPos == file.InEnd) Refill(file);
      if (file.InPos < file.InEnd && file.In[file.InPos] == '\n') ++file.InPos;
      return;
    } else {
      after_lf = false;  // a byte 0, skipped
    }
  }
}

struct KeepSink {
  std::string* Line;
  std::size_t Keep;  // the most bytes kept; the rest of the line is read and dropped
  void Append(const char* data, std::size_t size) {
    if (Line->size() < Keep) Line->append(data, std::min(size, Keep - Line->size()));
  }
};

struct DropSink {
  void Append(const char*, std::size_t) {}
};

struct CompareSink {
  std::string_view Want;
  std::size_t Matched = 0;
  bool Differs = false;
  void Append(const char* data, std::size_t size) {
    if (Differs) return;
    if (size > Want.size() - Matched || std::memcmp(Want.data() + Matched, data, size) != 0) {
      Differs = true;
      return;
    }
    Matched += size;
  }
};

}  // namespace

DataFile& FileNumberOne() {
  static DataFile file;
  return file;
}

FileErrorKind TryOpenDataFile(DataFile& file, std::string_view path, DataOpen how, Links links) {
  CloseDataFileAtOnce(file);
  const auto open_file = [links](std::string_view name, OpenMode mode, FileHandle* handle) {
    if (links == Links::kAny) return FileOpen(name, mode, handle);
    return FileOpenTrusted(name, mode, handle, {.OwnedFile = links == Links::kTrustedOwned});
  };
  FileErrorKind kind = FileErrorKind::kNone;
  switch (how) {
    case DataOpen::kRead:
      kind = open_file(path, OpenMode::kRead, &file.Handle);
      break;
    case DataOpen::kAppend:
      kind = open_file(path, OpenMode::kReadWrite, &file.Handle);
      break;
    case DataOpen::kUpdate:
      kind = open_file(path, OpenMode::kReadWrite, &file.Handle);
      if (kind == FileErrorKind::kRefused || kind == FileErrorKind::kLocked) {
        // Less access is better than none: a read-only file still opens, and fails when written.
        if (open_file(path, OpenMode::kWriteOnly, &file.Handle) == FileErrorKind::kNone ||
            open_file(path, OpenMode::kRead, &file.Handle) == FileErrorKind::kNone) {
          kind = FileErrorKind::kNone;
        }
      }
      break;
    case DataOpen::kFresh:
      kind = open_file(path, OpenMode::kFresh, &file.Handle);
      break;
  }
  if (kind != FileErrorKind::kNone) return kind;
  file.IsOpen = true;
  file.InPos = 0;
  file.InEnd = 0;
  file.InExhausted = false;
  file.Out.clear();
  file.Wrote = false;
  return FileErrorKind::kNone;
}

void OpenDataFileOrFail(DataFile& file, std::string_view path, DataOpen how, RunFile which) {
  const Links links = which == RunFile::kConfig || which == RunFile::kDropFile
                          ? Links::kTrustedOwned
                          : Links::kTrusted;
  const FileErrorKind kind = TryOpenDataFile(file, path, how, links);
  if (kind != FileErrorKind::kNone) Fail(OpenFailureMessage(which, kind));
}

void CloseDataFile(DataFile& file) {
  if (!file.IsOpen) return;
  FlushDataFile(file);
  file.IsOpen = false;
  const FileErrorKind kind = FileClose(&file.Handle);
  if (kind != FileErrorKind::kNone && file.Wrote) FailFile(kind);
}

void CloseDataFileAtOnce(DataFile& file) {
  file.Out.clear();
  if (!file.IsOpen) return;
  file.IsOpen = false;
  FileClose(&file.Handle);
}

std::string ReadTextLine(DataFile& file, std::size_t keep) {
  std::string line;
  KeepSink sink{&line, keep};
  ScanLine(file, sink);
  return line;
}

void SkipTextLine(DataFile& file) {
  DropSink sink;
  ScanLine(file, sink);
}

bool TextLineEquals(DataFile& file, std::string_view text) {
  CompareSink sink{text};
  ScanLine(file, sink);
  return !sink.Differs && sink.Matched == text.size();
}

bool AtEndOfFile(DataFile& file) {
  if (file.InPos < file.InEnd) return false;
  return !Refill(file);
}

void WriteTextLine(DataFile& file, std::initializer_list<std::string_view> pieces) {
  for (std::string_view piece : pieces) {
    if (file.Out.size() + piece.size() > kBufferSize) FlushDataFile(file);
    if (piece.size() >= kBufferSize) {
      // A long piece goes out as it stands instead of being copied into the buffer.
      file.Wrote = true;
      const FileErrorKind kind = FileWrite(file.Handle, piece.data(), piece.size());
      if (kind != FileErrorKind::kNone) {
        CloseDataFileAtOnce(file);
        FailFile(kind);
      }
    } else {
      file.Out += piece;
    }
  }
  file.Out += "\r\n";
}

void FlushDataFile(DataFile& file) {
  if (file.Out.empty()) return;
  file.Wrote = true;
  const FileErrorKind kind = FileWrite(file.Handle, file.Out.data(), file.Out.size());
  file.Out.clear();
  if (kind != FileErrorKind::kNone) {
    CloseDataFileAtOnce(file);
    FailFile(kind);
  }
}

void SetTextPosition(DataFile& file, std::uint64_t offset) {
  FlushDataFile(file);
  const FileErrorKind kind = FileSeek(file.Handle, offset);
  if (kind != FileErrorKind::kNone) FailFile(kind);
}

std::uint64_t DataFileLength(DataFile& file) {
  std::uint64_t length = 0;
  const FileErrorKind kind = FileLength(file.Handle, &length);
  if (kind != FileErrorKind::kNone) FailFile(kind);
  return length;
}

std::size_t ReadDataAt(DataFile& file, std::uint64_t offset, char* buffer, std::size_t size) {
  std::size_t got = 0;
  FileErrorKind kind = FileSeek(file.Handle, offset);
  if (kind == FileErrorKind::kNone) kind = FileRead(file.Handle, buffer, size, &got);
  if (kind != FileErrorKind::kNone) FailFile(kind);
  return got;
}

void WriteDataAt(DataFile& file, std::uint64_t offset, const char* data, std::size_t size) {
  FileErrorKind kind = FileSeek(file.Handle, offset);
  CheckRunLock();  // the last look at a guarded run's lock, right before the write
  file.Wrote = true;
  if (kind == FileErrorKind::kNone) kind = FileWrite(file.Handle, data, size);
  if (kind != FileErrorKind::kNone) {
    CloseDataFileAtOnce(file);
    FailFile(kind);
  }
}

void WriteRecordsAt(DataFile& file, std::uint64_t offset, const char* data, std::size_t size,
                    std::size_t record_size, ActionPlace first_action) {
  std::size_t written = 0;
  FileErrorKind kind = FileSeek(file.Handle, offset);
  CheckRunLock();  // the last look at a guarded run's lock, right before the write
  file.Wrote = true;
  if (kind == FileErrorKind::kNone) kind = FileWrite(file.Handle, data, size, &written);
  if (kind != FileErrorKind::kNone) {
    const std::size_t whole = std::min(written / record_size, size / record_size - 1);
    MarkAction({first_action.Step, static_cast<std::uint16_t>(first_action.Action + whole)});
    CloseDataFileAtOnce(file);
    FailFile(kind);
  }
}

}  // namespace keldrix
