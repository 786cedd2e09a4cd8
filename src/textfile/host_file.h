// The files the companions read and write whole, by paths of the host system: a file read from
// its start in chunks, and a new file written in place of another in one step, so that no
// reader ever sees half of it. Nothing here raises: each call returns the platform's error kind.
#ifndef KELDRIX_TEXTFILE_HOST_FILE_H_
#define KELDRIX_TEXTFILE_HOST_FILE_H_

#include <cstddef>
#include <string_view>

#include "platform/files.h"
#include "platform/replace.h"

namespace keldrix {

// A file open for reading, by a path taken as the host system gives it (no MS-DOS lookup).
struct HostFile {
  FileHandle Handle;
};

FileErrorKind OpenHostFileToRead(std::string_view path, HostFile* file);
// Reads up to `size` bytes; `*got` is less than `size` only at the end of the file.
FileErrorKind ReadHostFile(HostFile& file, char* buffer, std::size_t size, std::size_t* got);
// Goes back to the start of the file, to read it again.
FileErrorKind RewindHostFile(HostFile& file);
// True when the file at `path` (links followed) is `file` itself.
bool IsHostFile(const HostFile& file, std::string_view path);
void CloseHostFile(HostFile& file);

// A new file being written in place of `target`: nobody sees it until it is committed.
struct NewFile {
  ReplacementFile File;
};

FileErrorKind BeginNewFile(std::string_view target, Readers readers, NewFile* file);
FileErrorKind WriteNewFile(NewFile& file, std::string_view bytes);
// Puts the new file in place of the target; on failure the target stays as it was.
FileErrorKind CommitNewFile(NewFile& file);
// Removes the new file; the target stays as it was.
void AbandonNewFile(NewFile& file);

// Writes `bytes` as a new file in place of `target`, in one step.
FileErrorKind WriteWholeFile(std::string_view target, Readers readers, std::string_view bytes);

}  // namespace keldrix

#endif  // KELDRIX_TEXTFILE_HOST_FILE_H_
