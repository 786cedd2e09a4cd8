#include "drop_copy.h"

#include <algorithm>
#include <memory>

#include "input/drop_file.h"
#include "platform/signals.h"
#include "textfile/cp437.h"
#include "textfile/data_file.h"

namespace keldrix::logon {
namespace {

constexpr std::size_t kChunk = 64 * 1024;

bool Emptied(int line) { return line >= 12 && line <= 14; }
bool Converted(const DropCopy& copy) { return copy.Utf8 && (copy.Line == 10 || copy.Line == 11); }

// Line 10 or 11 of a UTF-8 board in code page 437: each well-formed UTF-8 character as its
// byte there ('?' when it has none); every other byte unchanged, as the code page 437 byte it
// already is (a board that writes code page 437 after all loses no letter).
void PutConverted(DropCopy& copy, std::string& out) {
  bool changed = false;
  for (std::size_t i = 0; i < copy.Held.size();) {
    const Utf8Char read = DecodeUtf8(copy.Held, i);
    if (read.WellFormed && read.Length > 1) {
      const int byte = UnicodeToCp437(read.Code);
      out += byte < 0 ? '?' : static_cast<char>(byte);
      changed = true;
    } else {
      out.append(copy.Held, i, read.Length);
    }
    i += read.Length;
  }
  if (changed) (copy.Line == 10 ? copy.NameConverted : copy.PlaceConverted) = true;
  copy.Held.clear();
}

// Ends the current line with `line_end` (CR LF for an LF alone, CR for a CR).
void EndLine(DropCopy& copy, std::string_view line_end, std::string& out) {
  if (Converted(copy)) PutConverted(copy, out);
  out += line_end;
  ++copy.Line;
  copy.LineBegun = false;
}

// A byte of the current line.
void PutByte(DropCopy& copy, char c, std::string& out) {
  copy.LineBegun = true;
  if (copy.Line == kLastCopiedLine && c != 0) copy.SecurityLevel += c;
  if (copy.Line == 4) copy.Node += c;
  if (Emptied(copy.Line)) return;
  if (Converted(copy)) {
    copy.Held += c;
  } else {
    out += c;
  }
}

// Ends the current line with an LF that ends it, or with the CR LF that it makes.
void EndLineAtLf(DropCopy& copy, std::string& out) {
  if (copy.Ends == DropLineEnd::kUnknown) copy.Ends = DropLineEnd::kLf;
  EndLine(copy, "\r\n", out);
  if (copy.Line > kLastCopiedLine) copy.Done = true;
}

}  // namespace

void CopyDropBytes(DropCopy& copy, std::string_view in, std::string& out) {
  for (const char c : in) {
    if (copy.Done) return;
    if (copy.PendingCr) {
      // Of a file whose lines end in CR LF or LF: a CR LF ends the line, a CR alone is a byte
      // inside it.
      if (c == kEndOfFileByte) {
        FinishDropCopy(copy, out);  // the CR was the file's last byte: it ends the line
        return;
      }
      copy.PendingCr = false;
      if (c == '\n') {
        EndLineAtLf(copy, out);
        continue;
      }
      PutByte(copy, ' ', out);
    }
    if (copy.AfterCr) {
      copy.AfterCr = false;
      if (c == '\n') {
        out += '\n';  // the LF of a CR LF belongs to the line end
        if (copy.Ends == DropLineEnd::kUnknown) copy.Ends = DropLineEnd::kCrLf;
        if (copy.Line > kLastCopiedLine) copy.Done = true;
        continue;
      }
      if (copy.Ends == DropLineEnd::kUnknown) copy.Ends = DropLineEnd::kCr;
      if (copy.Line > kLastCopiedLine) {
        copy.Done = true;
        return;
      }
    }
    if (c == kEndOfFileByte) {
      FinishDropCopy(copy, out);
      return;
    }
    if (c == '\n') {
      if (copy.Ends == DropLineEnd::kCrLf) {
        PutByte(copy, ' ', out);  // an LF alone inside a line of a CR LF file
      } else {
        EndLineAtLf(copy, out);
      }
    } else if (c == '\r') {
      if (copy.Ends == DropLineEnd::kCrLf || copy.Ends == DropLineEnd::kLf) {
        copy.PendingCr = true;  // the next byte tells
      } else {
        EndLine(copy, "\r", out);
        copy.AfterCr = true;
      }
    } else {
      PutByte(copy, c, out);
    }
  }
}

void FinishDropCopy(DropCopy& copy, std::string& out) {
  if (copy.Done) return;
  copy.Done = true;
  if (copy.PendingCr) {
    copy.PendingCr = false;
    EndLine(copy, "\r", out);  // the file's last byte: it ends the line
    return;
  }
  if (copy.AfterCr || !copy.LineBegun) return;
  // A last line without a line end: keldrix reads it as a line, so an emptied one stays a line.
  if (Emptied(copy.Line)) {
    out += "\r\n";
  } else if (Converted(copy)) {
    PutConverted(copy, out);
  }
}

FileErrorKind WriteDoorSys(HostFile& drop, bool utf8, std::size_t limit, DropCopy* done,
                           HostFile* kept) {
  DropCopy& copy = *done;
  copy = DropCopy();
  copy.Utf8 = utf8;
  CloseHostFile(*kept);
  FileErrorKind kind = RewindHostFile(drop);
  if (kind != FileErrorKind::kNone) {
    copy.ReadFailed = true;
    return kind;
  }
  NewFile door_sys;
  kind = BeginNewFile(kDropFileName, Readers::kOwnerOnly, &door_sys);
  if (kind != FileErrorKind::kNone) return kind;
  copy.Written = FileIdentityOf(door_sys.File.Handle);
  const auto buffer = std::make_unique_for_overwrite<char[]>(kChunk);
  std::string out;
  std::size_t taken = 0;  // bytes of the drop file taken into the copy
  while (!copy.Done) {
    // One byte past the limit tells a file of exactly `limit` bytes from a longer one.
    const std::size_t want = std::min(kChunk, limit + 1 - taken);
    std::size_t got = 0;
    kind = PendingBreak() == BreakKind::kNone ? ReadHostFile(drop, buffer.get(), want, &got)
                                              : FileErrorKind::kOther;
    if (PendingBreak() != BreakKind::kNone) {
      kind = FileErrorKind::kOther;
    } else if (kind != FileErrorKind::kNone) {
      copy.ReadFailed = true;
    } else {
      const std::size_t use = std::min(got, limit - taken);
      CopyDropBytes(copy, std::string_view(buffer.get(), use), out);
      taken += use;
      if (got > use && !copy.Done) {
        copy.TooLong = true;
        kind = FileErrorKind::kNotAFile;  // no drop file is that long
      }
      if (got < want) FinishDropCopy(copy, out);
    }
    if (kind == FileErrorKind::kNone && (out.size() >= kChunk || copy.Done)) {
      kind = WriteNewFile(door_sys, out);
      out.clear();
    }
    if (kind != FileErrorKind::kNone) {
      AbandonNewFile(door_sys);
      return kind;
    }
  }
  kind = CommitNewFile(door_sys);
  if (kind != FileErrorKind::kNone) return kind;
  const FileIdentity written = copy.Written;
  copy.Written = {};
  if (OpenHostFileToRead(kDropFileName, kept) == FileErrorKind::kNone) {
    const FileIdentity opened = FileIdentityOf(kept->Handle);
    if (opened.Known && opened.Device == written.Device && opened.Index == written.Index) {
      copy.Written = written;
    }
  }
  return FileErrorKind::kNone;
}

}  // namespace keldrix::logon
