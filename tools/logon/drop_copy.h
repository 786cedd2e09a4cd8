// The copy of the BBS's drop file that keldrix reads as Door.Sys: lines 1 to 15 as keldrix
// counts them, every LF without a CR before it made CR LF, every other byte as it is, except
// that lines 12 to 14 (the phone numbers and the password) are left empty and, for a UTF-8
// board, the UTF-8 characters of lines 10 and 11 are written in code page 437. The line end of
// line 1 is the file's own: where it is CR LF or LF, a CR or LF that makes another kind of line
// end (a CR alone; an LF alone after CR LF) is a byte inside its line, written as a space, so
// that no line moves to another's place (a password to line 15, say).
#ifndef KELDRIX_TOOLS_LOGON_DROP_COPY_H_
#define KELDRIX_TOOLS_LOGON_DROP_COPY_H_

#include <string>
#include <string_view>

#include "platform/files.h"
#include "textfile/host_file.h"

namespace keldrix::logon {

inline constexpr int kLastCopiedLine = 15;

// The line end that ends line 1, which the others are held to.
enum class DropLineEnd { kUnknown, kCrLf, kLf, kCr };

struct DropCopy {
  bool Utf8 = false;  // lines 10 and 11 are UTF-8
  int Line = 1;       // the line the next byte belongs to
  DropLineEnd Ends = DropLineEnd::kUnknown;
  bool AfterCr = false;         // the last byte was a CR, which ended a line
  bool PendingCr = false;       // the last byte was a CR that ends a line only if an LF follows
  bool LineBegun = false;       // the current line has a byte (a byte 0 counts)
  bool Done = false;            // line 15 has ended, or the input has
  std::string Held;             // line 10 or 11 of a UTF-8 board, until its end
  std::string SecurityLevel;    // line 15 as keldrix reads it (bytes 0 left out)
  std::string Node;             // line 4 (the node, in DOOR.SYS)
  bool NameConverted = false;   // line 10 held UTF-8 that was converted
  bool PlaceConverted = false;  // line 11 likewise
  FileIdentity Written;         // the file written as Door.Sys, while `kept` holds it open
  // Where a copy that failed stopped: reading the drop file, or at the limit before line 15
  // ended; else writing Door.Sys, or cut short by a break (PendingBreak).
  bool ReadFailed = false;
  bool TooLong = false;
};

// Copies the next bytes of the drop file, appending what goes into the copy to `out`. Nothing is
// taken once the copy is done; a byte 26 ends the input, as it ends the file for keldrix.
void CopyDropBytes(DropCopy& copy, std::string_view in, std::string& out);

// Ends the copy at the end of the input.
void FinishDropCopy(DropCopy& copy, std::string& out);

// Writes the copy of the open drop file `drop`, from its start, as Door.Sys in the current
// directory: through a new file that only the owner may read, then put in place of whatever has
// that name. At most `limit` bytes of the drop file are read. `*copy` is the copy's state at its
// end (line 15, the node, what was converted, the file written). The copy is then opened again
// into `*kept` and held open, so that no other file can take its number while this run may
// still look for it (Written is not known when another file has the name by then). Returns kNone
// when Door.Sys was written; else the failure's kind (kNotAFile for a drop file too long, kOther
// for a break), with ReadFailed and TooLong saying where it stopped, and nothing left in the
// directory.
FileErrorKind WriteDoorSys(HostFile& drop, bool utf8, std::size_t limit, DropCopy* copy,
                           HostFile* kept);

}  // namespace keldrix::logon

#endif  // KELDRIX_TOOLS_LOGON_DROP_COPY_H_
