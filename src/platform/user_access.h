// What another user of the machine may do with a file: for keldrix-view's check, which asks
// whether the user the BBS runs as can read and write keldrix's files, whoever runs the check.
// Told from the files' owners and permission bits (and a file system mounted read-only); access
// control lists are not read. Where the platform cannot tell, every answer is kUnknown.
#ifndef KELDRIX_PLATFORM_USER_ACCESS_H_
#define KELDRIX_PLATFORM_USER_ACCESS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace keldrix {

struct SystemUser {
  std::string Name;
  std::int64_t Id = -1;              // the user's number, -1 when not known
  std::vector<std::int64_t> Groups;  // every group the user is in
};

// The user called `name`; false when there is no such user or the platform cannot tell.
bool FindUser(std::string_view name, SystemUser* user);

// The owner of `path` (links followed); false when it cannot be told.
bool FindOwner(std::string_view path, SystemUser* user);

// The user this process runs as (its effective user); false when it cannot be told.
bool FindRunningUser(SystemUser* user);

enum class UserAccess {
  kAllowed,
  kRefused,  // `user` may not; `*missing` says what is missing
  kMissing,  // there is nothing at the path
  kUnknown,  // the platform cannot tell
};

// Whether `user` may open what is at `path` (a host path, links followed) for reading when
// `read`, for writing when `write`: for a directory, reading lists it and writing makes and
// removes its entries. Every directory on the way to it must let the user pass. On kRefused,
// `*missing` says what the user lacks: "read", "write", "read and write" or
// "search of DIRECTORY".
UserAccess AccessOf(const SystemUser& user, std::string_view path, bool read, bool write,
                    std::string* missing);

enum class UserTrust {
  kTrusted,
  kUntrusted,  // `*why` says what fails the rule
  kMissing,    // there is nothing at the path (its directories pass)
  kUnknown,    // the platform cannot tell
};

// Whether a program run as `user` reaches `path` (as FileOpen takes it, relative to the current
// directory or absolute) by the rule of trusted paths that its opens follow (FileOpenTrusted),
// walking as they walk: the current directory (for a relative path), every directory on the way
// and every link followed belong to `user` or root, a name is found ignoring letter case only
// among theirs, the file has one name only, and with `owned_file` it belongs to `user` or root
// itself. On kUntrusted, `*why` says what fails: "this directory belongs to mallory", "the
// directory /srv/bbs/rip belongs to mallory", "the link /srv/bbs/rip/LASTTEN.RIP belongs to
// mallory", "it has 2 names", "it belongs to mallory", "its links go round in a loop".
// `*native` is the host path of the name as that walk finds it (a link at it not followed, the
// last component as given when there is none), or empty when the walk does not reach it.
UserTrust TrustFor(const SystemUser& user, std::string_view path, bool owned_file,
                   std::string* native, std::string* why);

// Whether users other than the file's owner may open the file at `path` (links followed): its
// group or everyone may read or write it. False where there is nothing there or the platform
// cannot tell; `*mode` is then left alone, else the permission bits (0644).
bool OthersMayOpen(std::string_view path, unsigned* mode);

}  // namespace keldrix

#endif  // KELDRIX_PLATFORM_USER_ACCESS_H_
