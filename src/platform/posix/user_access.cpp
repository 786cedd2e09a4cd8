#include "platform/user_access.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>

namespace keldrix {
namespace {

bool FromPasswd(const passwd* entry, SystemUser* user) {
  if (entry == nullptr) return false;
  user->Name = entry->pw_name;
  user->Id = entry->pw_uid;
  user->Groups.clear();
  int count = 32;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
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

// The name of the user `uid`, or "#UID" when it has none.
std::string UserName(uid_t uid) {
  const passwd* entry = getpwuid(uid);
  return entry != nullptr ? std::string(entry->pw_name) : "#" + std::to_string(uid);
}

bool Trusted(const SystemUser& user, uid_t owner) {
  return owner == 0 || static_cast<std::int64_t>(owner) == user.Id;
}

// The parts of `path`, without empty ones.
std::vector<std::string> PathParts(std::string_view path) {
  std::vector<std::string> parts;
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

constexpr int kMostLinks = 40;

}  // namespace

UserTrust TrustFor(const SystemUser& user, std::string_view path, bool owned_file,
                   std::string* why) {
  if (user.Id < 0) return UserTrust::kUnknown;
  std::string at = path.starts_with('/') ? "/" : ".";
  struct stat info;
  if (lstat(at.c_str(), &info) != 0) return UserTrust::kUnknown;
  if (!Trusted(user, info.st_uid)) {
    *why = (at == "/" ? std::string("the root directory") : std::string("this directory")) +
           " belongs to " + UserName(info.st_uid);
    return UserTrust::kUntrusted;
  }
  // The parts still to walk, the next one last.
  std::vector<std::string> todo = PathParts(path);
  std::reverse(todo.begin(), todo.end());
  int links = 0;
  while (!todo.empty()) {
    const std::string part = todo.back();
    todo.pop_back();
    if (part == ".") continue;
    const std::string next = part == ".." ? Parent(at)
                             : at == "."  ? part
                             : at == "/"  ? "/" + part
                                          : at + "/" + part;
    if (lstat(next.c_str(), &info) != 0) return UserTrust::kMissing;
    if (S_ISLNK(info.st_mode)) {
      if (!Trusted(user, info.st_uid)) {
        *why = "the link " + next + " belongs to " + UserName(info.st_uid);
        return UserTrust::kUntrusted;
      }
      if (++links > kMostLinks) {
        *why = "its links go round in a loop";
        return UserTrust::kUntrusted;
      }
      char target[4096];
      const ssize_t size = readlink(next.c_str(), target, sizeof target - 1);
      if (size < 0) return UserTrust::kUnknown;
      const std::string_view to(target, static_cast<std::size_t>(size));
      std::vector<std::string> more = PathParts(to);
      todo.insert(todo.end(), more.rbegin(), more.rend());
      if (to.starts_with('/')) at = "/";
      continue;
    }
    if (todo.empty()) {
      if (S_ISDIR(info.st_mode)) return UserTrust::kTrusted;
      if (info.st_nlink > 1) {
        *why = "it has " + std::to_string(info.st_nlink) + " names";
        return UserTrust::kUntrusted;
      }
      if (owned_file && !Trusted(user, info.st_uid)) {
        *why = "it belongs to " + UserName(info.st_uid);
        return UserTrust::kUntrusted;
      }
      return UserTrust::kTrusted;
    }
    if (!Trusted(user, info.st_uid)) {
      *why = "the directory " + next + " belongs to " + UserName(info.st_uid);
      return UserTrust::kUntrusted;
    }
    at = next;
  }
  return UserTrust::kTrusted;
}

bool OthersMayOpen(std::string_view path, unsigned* mode) {
  struct stat info;
  if (stat(std::string(path).c_str(), &info) != 0) return false;
  *mode = info.st_mode & 07777;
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
