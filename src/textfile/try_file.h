// The file calls that never raise: each failure comes back as the platform's error kind, for
// the one open that a run recovers from and for the companions' reads. Every other file call
// is in data_file.h and raises RunFailure.
#ifndef KELDRIX_TEXTFILE_TRY_FILE_H_
#define KELDRIX_TEXTFILE_TRY_FILE_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "textfile/data_file.h"

namespace keldrix {

// Opens `path` into `file`, closing what it held first. On success returns kNone and `file` is
// open; on failure returns the kind of the refusal and `file` is closed.
FileErrorKind TryOpenDataFile(DataFile& file, std::string_view path, DataOpen how,
                              Links links = Links::kAny);

// The start of a file and its length, as ReadWholeFile found them.
struct WholeFile {
  bool Opened = false;
  std::string Bytes;         // the first bytes of the file, never more than the limit
  std::uint64_t Length = 0;  // of the whole file, never less than Bytes.size()
};

// Reads the file at `path`, found as the program finds its files, from its start, into `*file`.
// On success returns kNone, Opened is true, Bytes holds the file's first `limit` bytes (all of
// them when it is shorter) and Length the length of the whole file. On failure returns why:
// when the open failed Opened is false and Bytes is empty; when a read failed Opened is true and
// Bytes holds what was read before it. With Links::kTrusted the file is opened by
// FileOpenTrusted.
FileErrorKind ReadWholeFile(std::string_view path, std::size_t limit, WholeFile* file,
                            Links links = Links::kAny);

// Where writing a whole text file stopped.
enum class TextFileStage {
  kOpen,   // finding the file, replacing it, or opening it to write it in place
  kRoom,   // getting room on the disk for all of the new file
  kLine,   // writing the file in place: the write that went out with line Line
  kClose,  // writing the file in place: the last write, or the close
};

struct TextFileWrite {
  TextFileStage Stage = TextFileStage::kOpen;
  std::size_t Line = 0;  // with kLine, the line (from 0)
  bool InPlace = false;  // the file was written in place
};

// Writes `lines`, each followed by CR LF, as the whole new contents of the file at `path` (found
// as FileOpenTrusted finds it). The file is replaced in one step where it can be: written under
// a name of its own beside it, then renamed over it (BeginReplacementOfFile), so that no reader
// ever sees less than a whole file. Where that cannot be done, an existing file is written in
// place, but only once it has been given the new length with room for all of it on the disk
// (FileReserve), so that a full disk or a file-size limit leaves the old file whole. A file that
// does not exist is only ever made by replacement: it is whole or absent. `rules` are those of
// every open (FileOpenTrusted). Returns kNone when the file holds the new lines, else why not,
// and in `*where` how far it came. Never raises; a break that cut the replacement short is not
// followed by the writing in place.
FileErrorKind WriteWholeTextFile(std::string_view path, std::span<const std::string> lines,
                                 TextFileWrite* where, TrustRules rules = {});

}  // namespace keldrix

#endif  // KELDRIX_TEXTFILE_TRY_FILE_H_
