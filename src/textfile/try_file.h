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
// Bytes holds what was read before it.
FileErrorKind ReadWholeFile(std::string_view path, std::size_t limit, WholeFile* file);

// Writes `lines`, each followed by CR LF, as the whole new contents of the file at `path` (found
// as the program finds its files) in one step: under a name of its own beside the file, then
// renamed over it (BeginReplacementOfFile). On any failure the file is as it was, nothing is left
// behind, and the caller writes the file in place instead.
FileErrorKind TryReplaceTextFile(std::string_view path, std::span<const std::string> lines);

}  // namespace keldrix

#endif  // KELDRIX_TEXTFILE_TRY_FILE_H_
