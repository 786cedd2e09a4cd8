// Files that replace others in one step: written under a name (or on Linux no name at all) of
// their own in the same directory, then put in place of the old file, so that nothing ever sees
// half a file and a link or FIFO planted at the name is replaced, never followed.
#ifndef KELDRIX_PLATFORM_REPLACE_H_
#define KELDRIX_PLATFORM_REPLACE_H_

#include <cstdint>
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
  bool Held = false;      // the new file is locked under its own name, and renamed before it is
                          // closed (BeginReplacementOfFile)
  std::intptr_t Directory = -1;  // where the platform holds the directory open, Target and
                                 // Temporary are names in it (BeginReplacementOfFile on POSIX)
};

// Creates an empty new file in the directory of `target` (a path of the platform's own form),
// open for writing. `target` is not touched. Where the system allows it (Linux), the new file
// has no name until CommitReplacement, so a run killed before leaves nothing behind.
FileErrorKind BeginReplacement(std::string_view target, Readers readers, ReplacementFile* file);

// Begins replacing a file that the program would otherwise write in place (the scene), so that a
// reader sees the old file or the new one and never less. `path` is found as FileOpenTrusted
// finds it, by the same rule (a path, link or name that fails it is kUntrusted), and a symbolic
// link at its name is followed, so the link stays and the file it leads to is replaced. The new
// file is made
// beside that file under a name of its own (the file's name and ".keldrix.tmp"), with the file's
// permission bits, owner and group whatever the umask (a missing file: those of any new file).
// A new file of that name left behind by a run that was killed is taken over; one that another
// run is writing is not touched.
// Fails, with nothing made or changed, wherever replacing would lose what writing in place
// keeps or cannot be done: a file the run may not write, that is not a regular file, has other
// names (hard links) or an access list beyond its permission bits, whose owner or group the new
// file cannot take, a directory that takes no new file, another run writing the new file. The
// caller then writes the file in place, and reports what that meets. Commit and abandon as for
// BeginReplacement.
FileErrorKind BeginReplacementOfFile(std::string_view path, ReplacementFile* file,
                                     TrustRules rules = {});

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
