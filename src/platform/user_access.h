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

}  // namespace keldrix

#endif  // KELDRIX_PLATFORM_USER_ACCESS_H_
