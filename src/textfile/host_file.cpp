/*
 * Thin forwarding to the platform's file and replacement calls, with the state kept in the handle
 * or replacement record the caller holds. A reader opens, reads or rewinds, then closes. A writer
 * begins, writes, then commits or abandons.
 */
#include "textfile/host_file.h"

#include "platform/directory.h"

namespace keldrix {

FileErrorKind OpenHostFileToRead(std::string_view path, HostFile* file) {
  return OpenHostFile(path, &file->Handle);
}

FileErrorKind ReadHostFile(HostFile& file, char* buffer, std::size_t size, std::size_t* got) {
  return FileRead(file.Handle, buffer, size, got);
}

FileErrorKind RewindHostFile(HostFile& file) { return FileSeek(file.Handle, 0); }

bool IsHostFile(const HostFile& file, std::string_view path) {
  return IsSameFile(file.Handle, path);
}

void CloseHostFile(HostFile& file) { FileClose(&file.Handle); }

FileErrorKind BeginNewFile(std::string_view target, Readers readers, NewFile* file) {
  return BeginReplacement(target, readers, &file->File);
}

FileErrorKind WriteNewFile(NewFile& file, std::string_view bytes) {
  return FileWrite(file.File.Handle, bytes.data(), bytes.size());
}

FileErrorKind CommitNewFile(NewFile& file) { return CommitReplacement(&file.File); }

void AbandonNewFile(NewFile& file) { AbandonReplacement(&file.File); }

FileErrorKind WriteWholeFile(std::string_view target, Readers readers, std::string_view bytes) {
  NewFile file;
  FileErrorKind kind = BeginNewFile(target, readers, &file);
  // After a failed begin neither commit nor abandon is called, so nothing here cleans up after it.
  if (kind != FileErrorKind::kNone) return kind;
  kind = WriteNewFile(file, bytes);
  if (kind != FileErrorKind::kNone) {
    // Committing here could put a partly written file over the target. The write's error is what
    // the caller gets.
    AbandonNewFile(file);
    return kind;
  }
  return CommitNewFile(file);
}

}  // namespace keldrix
