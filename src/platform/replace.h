// Files that replace others in one step: written under a name (or on Linux no name at all) of
// their own in the same directory, then put in place of the old file, so that nothing ever sees
// half a file and a link or FIFO planted at the name is replaced, never followed.
#ifndef KELDRIX_PLATFORM_REPLACE_H_
#define KELDRIX_PLATFORM_REPLACE_H_

#include <string>
#include <string_view>

#include "platform/files.h"

namespace keldrix {

enum class Readers {
  kOwnerOnly,  // only the owner may read or write it (0600; on Windows an ACL of the owner alone)
  kAnyone,     // as any new file of this program (0666 less the umask; the inherited ACL)
};

struct ReplacementFile {
  FileHandle Handle;      // written with FileWrite
  std::string Target;     // the path it replaces
  std::string Temporary;  // its own name until committed; empty while it has none
};

// Creates an empty new file in the directory of `target` (a path of the platform's own form),
// open for writing. `target` is not touched. Where the system allows it (Linux), the new file
// has no name until CommitReplacement, so a run killed before leaves nothing behind.
FileErrorKind BeginReplacement(std::string_view target, Readers readers, ReplacementFile* file);

// Closes the new file and puts it in place of the target in one step: whatever has the target's
// name (a file, a link, a FIFO) is replaced, never opened or followed. On failure the new file is
// removed and the target stays as it was.
FileErrorKind CommitReplacement(ReplacementFile* file);

// Closes and removes the new file; the target stays as it was.
void AbandonReplacement(ReplacementFile* file);

// Removes the directory entry `path` (a link itself, never what it points to).
FileErrorKind RemoveFile(std::string_view path);

}  // namespace keldrix

#endif  // KELDRIX_PLATFORM_REPLACE_H_
