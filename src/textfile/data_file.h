// The files of the run, and the only code above the platform that touches their bytes. The
// program opens one file at a time, always in FileNumberOne(); text is read and written through
// buffers, records go straight to the file. Every failure raises RunFailure with its message;
// the calls that return a failure instead are in try_file.h.
#ifndef KELDRIX_TEXTFILE_DATA_FILE_H_
#define KELDRIX_TEXTFILE_DATA_FILE_H_

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "failure/actions.h"
#include "failure/messages.h"
#include "platform/files.h"

namespace keldrix {

inline constexpr std::size_t kNotSearched = static_cast<std::size_t>(-1);

// The byte that ends a text file where it stands (an editor's end-of-file mark).
inline constexpr char kEndOfFileByte = 26;

// How the program opens a file.
enum class DataOpen {
  kRead,    // an existing file, reading only
  kAppend,  // reading and writing, creating a missing file; position at the start
  kUpdate,  // reading and writing without truncation, creating a missing file; when access is
            // refused, writing only, and failing that reading only (the refusal then shows at
            // the first write)
  kFresh,   // writing only, created or emptied
};

// Whether a file is opened through any path, or only through one that no other user controls
// (see FileOpenTrusted); and whether the file itself must then be the running user's or root's,
// as a file is that is only read and decides what the run writes. A path or file that fails
// the rule is refused as a file without access is.
enum class Links {
  kAny,
  kTrusted,
  kTrustedOwned,
};

struct DataFile {
  FileHandle Handle;
  bool IsOpen = false;
  // Text input: bytes read ahead from the file, and whether the file has no more.
  std::unique_ptr<char[]> In;
  std::size_t InPos = 0;
  std::size_t InEnd = 0;
  bool InExhausted = false;  // the physical end, or a byte 26, was reached
  // Where the next byte 0, LF and CR stand in the buffer (InEnd when none is left), each
  // searched again only once the reader has passed it.
  std::size_t NextSpecial[3] = {kNotSearched, kNotSearched, kNotSearched};
  // Text output held back until the buffer fills or the file is closed.
  std::string Out;
  // Something was written: a failing close may then have lost it, and is reported.
  bool Wrote = false;
};

// The one file slot of the run; every end of a run closes it.
DataFile& FileNumberOne();

// Opens `path` into `file`, or raises RunFailure with the message that a refused open of
// `which` gives (see kFileFailures). Every file of a run is opened by the trusted rule;
// KELDRIX.CFG and Door.Sys, which are only read, must also be the running user's or root's.
void OpenDataFileOrFail(DataFile& file, std::string_view path, DataOpen how, RunFile which);

// Writes out held-back text, then closes. When that write fails the file is closed at once and
// RunFailure is raised with the write's message.
void CloseDataFile(DataFile& file);

// Closes without writing held-back text; errors are ignored.
void CloseDataFileAtOnce(DataFile& file);

// Text input. A byte 0 is skipped; CR ends a line and takes an LF right after it along; an LF
// elsewhere, and a CR right after such an LF, belong to the line. The file ends at its physical
// end or its first byte 26. Reading where no byte is left raises "Input past end of file".
// ReadTextLine keeps at most `keep` bytes of the line and reads the rest without keeping it.
std::string ReadTextLine(DataFile& file, std::size_t keep = static_cast<std::size_t>(-1));
void SkipTextLine(DataFile& file);                           // reads a line and keeps nothing
bool TextLineEquals(DataFile& file, std::string_view text);  // reads a line, compares as it goes
bool AtEndOfFile(DataFile& file);                            // consumes nothing

// Text output: the pieces one after the other, then CR LF.
void WriteTextLine(DataFile& file, std::initializer_list<std::string_view> pieces);

// Writes out held-back text now; a failed write closes the file at once and raises RunFailure.
void FlushDataFile(DataFile& file);

// Where the next text written goes, in bytes from the start of the file.
void SetTextPosition(DataFile& file, std::uint64_t offset);

// Records: unbuffered reads and writes at a position, not to be mixed with text input.
std::uint64_t DataFileLength(DataFile& file);
// Reads up to `size` bytes at `offset`; returns how many, fewer only at the end of the file.
std::size_t ReadDataAt(DataFile& file, std::uint64_t offset, char* buffer, std::size_t size);
// Writes all `size` bytes at `offset`, extending the file where they reach past its end. A
// failure closes the file at once; the bytes already written stay. A guarded run (SetRunGuard)
// that finds its lock gone just before the write raises RunLockLost instead, nothing written.
void WriteDataAt(DataFile& file, std::uint64_t offset, const char* data, std::size_t size);
// Writes `size` bytes of records, each `record_size` bytes long, at `offset` in one write, so
// that the file holds all of them or none of them changed as far as the disk allows. A failure
// closes the file at once and is reported at the action `first_action` + k (of its step), where
// k is the number of whole records that reached the file before it; the bytes written stay.
// Guarded as WriteDataAt is.
void WriteRecordsAt(DataFile& file, std::uint64_t offset, const char* data, std::size_t size,
                    std::size_t record_size, ActionPlace first_action);

}  // namespace keldrix

#endif  // KELDRIX_TEXTFILE_DATA_FILE_H_
