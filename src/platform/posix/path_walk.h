// Trusted paths on POSIX: a path is walked one component at a time from the root or the current
// directory, each directory held open by a descriptor (openat with O_NOFOLLOW, then fstat of what
// was opened), so that what is checked is what is used, whatever another process renames
// meanwhile. No directory, symbolic link or look-alike name of another user is ever gone
// through: every directory on the way (the starting one included) and every link followed must
// belong to the user who runs the program or to root. The rule and what it refuses are in
// docs/formats.md ("How names are found").
#ifndef KELDRIX_PLATFORM_POSIX_PATH_WALK_H_
#define KELDRIX_PLATFORM_POSIX_PATH_WALK_H_

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace keldrix::posix {

// A path cut into its components: from the root, or from the current directory.
struct PathParts {
  bool FromRoot = false;
  std::vector<std::string> Components;  // never empty strings
};

// A path in MS-DOS form, as FileOpen takes it: a drive letter dropped, backslashes and slashes
// both separating, trailing spaces and dots of a component dropped.
PathParts DosPathParts(std::string_view path);

// A path of the host system, taken as given: only slashes separate.
PathParts HostPathParts(std::string_view path);

// Whether two names are the same but for the letter case of ASCII letters.
bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b);

struct WalkRules {
  bool ExactNames = false;  // no component is looked up ignoring letter case
  bool OwnedFile = false;   // the file itself must be the trusted user's or root's too
  // The user trusted besides root: -1 for the user who runs the program. keldrix-view's check
  // walks as the BBS's user would.
  std::int64_t TrustedUser = -1;
  // When set, a refusal is told here in words: "the directory display belongs to mallory",
  // "this directory belongs to mallory", "the link display/LASTTEN.RIP belongs to mallory",
  // "its links go round in a loop".
  std::string* Why = nullptr;
};

// Whether `owner` is the user the rules trust or root.
bool TrustedOwner(uid_t owner, const WalkRules& rules);

// kUntrusted for `what` ("the directory display"), which belongs to `owner`; with rules.Why
// set, "... belongs to NAME" is told there (#UID for a user with no name).
FileErrorKind RefuseOwner(const WalkRules& rules, const std::string& what, uid_t owner);

// A directory reached by a walk, held open, and the name of the last component in it.
struct WalkedPath {
  int Dir = AT_FDCWD;   // an O_PATH descriptor of the directory, or AT_FDCWD
  bool AtRoot = false;  // the directory is the root: no descriptor, names are taken from "/"
  std::string Spelled;  // the directory's path as it was found ("" for the current directory)
  std::string Name;     // the last component, as given or as found ignoring letter case

  WalkedPath() = default;
  WalkedPath(const WalkedPath&) = delete;
  WalkedPath& operator=(const WalkedPath&) = delete;
  ~WalkedPath();

  // The path of the last component as found: Spelled and Name joined.
  std::string Path() const;
  // `name` as it is given with Dir to a call of the *at family: "/" and `name` in the root (an
  // emulator such as qemu-user may show "/" alone as another directory, but not "/name").
  std::string In(const std::string& name) const;
  // Lets go of the directory and takes over `other`'s.
  void TakeOver(WalkedPath& other);
};

// Walks every component of `parts` but the last, from the root or the current directory, each
// one found in its spelling or else ignoring letter case among the entries of trusted owners,
// and following the links that the rule allows. On success `*walked` holds the directory of the
// last component and its name. A directory or link of another user is kUntrusted; a component
// that is missing, or is no directory, is kMissingPath.
FileErrorKind WalkToParent(const PathParts& parts, const WalkRules& rules, WalkedPath* walked);

// Walks every component of `parts`, the last one too, to the directory they name; `*walked` then
// holds it (its Name is "."). Fails as WalkToParent fails.
FileErrorKind WalkToDirectory(const PathParts& parts, const WalkRules& rules, WalkedPath* walked);

// Finds the last component of `*walked` in its directory: in its spelling, else (unless the
// rules say exact names) ignoring letter case among trusted entries. `*walked` then holds the
// name as found (as given when there is none), `*exists` whether there is one, and `*status` its
// lstat; a link is not followed.
FileErrorKind FindName(WalkedPath* walked, const WalkRules& rules, bool* exists,
                       struct stat* status);

// Follows the links at the last component of `*walked`, as the rule allows (at most 40 in all),
// until it names something that is no link: `*walked` then holds that thing's directory and
// name, `*exists` tells whether there is anything there, and `*status` is its lstat. The name
// is looked up ignoring letter case among trusted entries when its spelling is missing, unless
// the rules say otherwise.
FileErrorKind FollowToEnd(WalkedPath* walked, const WalkRules& rules, bool* exists,
                          struct stat* status);

// Opens the file that `path` ends in with `flags` (O_CREAT: created when missing, with mode 0666
// less the umask), after WalkToParent and FollowToEnd: a regular file of one name only, and with
// OwnedFile of a trusted owner, else kUntrusted (kNotAFile for a directory, FIFO or device).
// O_TRUNC empties it only once it has passed. `*walked` is left holding the file's directory and
// name.
FileErrorKind OpenTrustedFile(const PathParts& parts, int flags, const WalkRules& rules,
                              WalkedPath* walked, int* fd);

// Checks an open directory (or the current one, for AT_FDCWD) against the rule: kUntrusted when
// it belongs to another user.
FileErrorKind CheckDirectory(int dir);

}  // namespace keldrix::posix

#endif  // KELDRIX_PLATFORM_POSIX_PATH_WALK_H_
