/*
 * Works out from the user database and file status what a given user could trust or open, without
 * taking on that user's identity. The Find functions fill a SystemUser through FromPasswd, and the
 * caller can hand it to TrustFor, which walks the path under that user's trust rules, or to
 * AccessOf, which weighs permission bits with BitsFor. A negative Id makes both answer unknown.
 * The reason for a refusal comes back as text in the caller's string.
 */
#include "platform/user_access.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>

#include "platform/posix/path_walk.h"

namespace keldrix {
namespace {

bool FromPasswd(const passwd* entry, SystemUser* user) {
  if (entry == nullptr) return false;
  user->Name = entry->pw_name;
  user->Id = entry->pw_uid;
  user->Groups.clear();
  int count = 32;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  // When the buffer is too small, getgrouplist fails and sets count to the number needed. With 40
  // groups the first call finds room for only 32, the buffer grows to 72, and the second call sets
  // count back to 40, the part copied below.
  while (getgrouplist(entry->pw_name, entry->pw_gid, groups.data(), &count) < 0) {
    groups.resize(static_cast<std::size_t>(count) + 32);
    count = static_cast<int>(groups.size());
  }
  for (int i = 0; i < count; ++i) user->Groups.push_back(groups[static_cast<std::size_t>(i)]);
  return true;
}

// The permission bits of `mode` that apply to `user`: 4 read, 2 write, 1 search or run.
unsigned BitsFor(const SystemUser& user, const struct stat& info) {
  if (user.Id == 0) return 7;  // root passes every check of the bits that matter here
  // The first class that matches decides alone, as in the kernel: an owner under mode 0070 gets 0
  // even when the group would give 7. For 0640 the owner gets 6, a group member 4 and others 0.
  if (static_cast<std::int64_t>(info.st_uid) == user.Id) return (info.st_mode >> 6) & 7;
  if (std::find(user.Groups.begin(), user.Groups.end(), static_cast<std::int64_t>(info.st_gid)) !=
      user.Groups.end()) {
    return (info.st_mode >> 3) & 7;
  }
  return info.st_mode & 7;
}

std::string Parent(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

UserTrust TrustFor(const SystemUser& user, std::string_view path, bool owned_file,
                   std::string* native, std::string* why) {
  native->clear();
  if (user.Id < 0) return UserTrust::kUnknown;
  // The walk that a trusted open makes, as `user` would make it.
  posix::WalkRules rules;
  rules.TrustedUser = user.Id;
  rules.Why = why;
  why->clear();
  posix::WalkedPath walked;
  bool exists = false;
  struct stat info;
  FileErrorKind kind = posix::WalkToParent(posix::DosPathParts(path), rules, &walked);
  if (kind == FileErrorKind::kNone) kind = posix::FindName(&walked, rules, &exists, &info);
  if (kind == FileErrorKind::kNone) {
    *native = walked.Path();
    kind = posix::FollowToEnd(&walked, rules, &exists, &info);
  }
  // A written reason outranks the error kind, so a path refused by the rules is reported as
  // untrusted, not as missing or unknown.
  if (!why->empty()) return UserTrust::kUntrusted;
  if (kind == FileErrorKind::kMissingPath || (kind == FileErrorKind::kNone && !exists)) {
    return UserTrust::kMissing;
  }
  if (kind != FileErrorKind::kNone) return UserTrust::kUnknown;
  // Directories skip the link count, which on many file systems goes up with each subdirectory.
  if (S_ISDIR(info.st_mode)) return UserTrust::kTrusted;
  if (info.st_nlink > 1) {
    *why = "it has " + std::to_string(info.st_nlink) + " names";
    return UserTrust::kUntrusted;
  }
  if (owned_file && !posix::TrustedOwner(info.st_uid, rules)) {
    posix::RefuseOwner(rules, "it", info.st_uid);
    return UserTrust::kUntrusted;
  }
  return UserTrust::kTrusted;
}

bool OthersMayOpen(std::string_view path, unsigned* mode) {
  struct stat info;
  if (stat(std::string(path).c_str(), &info) != 0) return false;
  *mode = info.st_mode & 07777;
  // Looks at read and write for group and others only: 0640 gives true, 0600 and 0711 give false.
  return (info.st_mode & 0066) != 0;
}

bool FindUser(std::string_view name, SystemUser* user) {
  return FromPasswd(getpwnam(std::string(name).c_str()), user);
}

bool FindRunningUser(SystemUser* user) { return FromPasswd(getpwuid(geteuid()), user); }

bool FindOwner(std::string_view path, SystemUser* user) {
  struct stat info;
  if (stat(std::string(path).c_str(), &info) != 0) return false;
  if (FromPasswd(getpwuid(info.st_uid), user)) return true;
  // An owner with no name: known by its number alone.
  user->Name = "#" + std::to_string(info.st_uid);
  user->Id = info.st_uid;
  user->Groups = {static_cast<std::int64_t>(info.st_gid)};
  return true;
}

UserAccess AccessOf(const SystemUser& user, std::string_view path, bool read, bool write,
                    std::string* missing) {
  if (user.Id < 0) return UserAccess::kUnknown;
  std::string absolute(path);
  // The loop below ends only at "/"; from a relative path Parent would settle on "." and never get
  // there.
  if (absolute.empty() || absolute.front() != '/') {
    char here[4096];
    if (getcwd(here, sizeof here) == nullptr) return UserAccess::kUnknown;
    absolute = std::string(here) + "/" + absolute;
  }
  struct stat info;
  if (stat(absolute.c_str(), &info) != 0) return UserAccess::kMissing;
  // Every directory on the way must let the user pass.
  for (std::string dir = Parent(absolute);; dir = Parent(dir)) {
    struct stat dir_info;
    if (stat(dir.c_str(), &dir_info) == 0 && (BitsFor(user, dir_info) & 1) == 0) {
      *missing = "search of " + dir;
      return UserAccess::kRefused;
    }
    if (dir == "/") break;
  }
  const unsigned bits = BitsFor(user, info);
  bool can_write = (bits & 2) != 0;
  struct statvfs volume;
  // A read-only mount stops writes even for root, to whom BitsFor grants every bit.
  if (write && statvfs(absolute.c_str(), &volume) == 0 && (volume.f_flag & ST_RDONLY) != 0) {
    can_write = false;
  }
  const bool lacks_read = read && (bits & 4) == 0;
  const bool lacks_write = write && !can_write;
  if (S_ISDIR(info.st_mode) && (bits & 1) == 0 && (read || write)) {
    *missing = "search of " + absolute;
    return UserAccess::kRefused;
  }
  if (!lacks_read && !lacks_write) return UserAccess::kAllowed;
  *missing = lacks_read && lacks_write ? "read and write" : lacks_read ? "read" : "write";
  return UserAccess::kRefused;
}

}  // namespace keldrix
