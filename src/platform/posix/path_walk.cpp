#include "platform/posix/path_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>
#include <vector>

#include "platform/posix/posix_error.h"
#include "platform/signals.h"

namespace keldrix::posix {
namespace {

// The most links followed in one walk, as Linux follows at most 40.
constexpr int kMostLinks = 40;

constexpr int kDirectoryFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

std::string Join(const std::string& dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  if (dir.back() == '/') return dir + std::string(name);
  return dir + "/" + std::string(name);
}

// Checks the open directory `dir` (AT_FDCWD: the current one), called `what`, against the rule.
FileErrorKind CheckDirectoryOwner(int dir, const WalkRules& rules, const std::string& what) {
  struct stat status;
  const int result = dir == AT_FDCWD ? fstatat(AT_FDCWD, ".", &status, 0) : fstat(dir, &status);
  if (result != 0) return KindFromPosixError(errno, false);
  return TrustedOwner(status.st_uid, rules) ? FileErrorKind::kNone
                                            : RefuseOwner(rules, what, status.st_uid);
}

// A system call cut short by a signal is repeated, unless the signal was a break.
bool RetryAfter(int error) { return error == EINTR && PendingBreak() == BreakKind::kNone; }

int OpenAt(int dir, const std::string& name, int flags, mode_t mode = 0) {
  for (;;) {
    const int fd = openat(dir, name.c_str(), flags, mode);
    if (fd >= 0 || !RetryAfter(errno)) return fd;
  }
}

// Reads the symbolic link `name` of `dir` as one object, opened by itself: `*link` is its lstat
// and `*target` what it holds. False, with errno set (EINVAL when it is no link), otherwise.
bool ReadLinkAt(int dir, const std::string& name, struct stat* link, std::string* target) {
  const int fd = OpenAt(dir, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  std::string contents(PATH_MAX, '\0');
  ssize_t size = -1;
  if (fstatat(fd, "", link, AT_EMPTY_PATH) == 0) {
    if (S_ISLNK(link->st_mode)) {
      size = readlinkat(fd, "", contents.data(), contents.size());
    } else {
      errno = EINVAL;
    }
  }
  const int error = errno;
  close(fd);
  errno = error;
  if (size < 0) return false;
  if (size == 0 || static_cast<std::size_t>(size) >= contents.size()) {
    errno = ENAMETOOLONG;
    return false;
  }
  contents.resize(static_cast<std::size_t>(size));
  *target = contents;
  return true;
}

// Looks for an entry of the directory `walked` that matches `name` ignoring ASCII case, as the
// name's own spelling is missing: the first one in byte order that belongs to a trusted owner,
// so that a look-alike of another user's is never taken. `*found` is empty when there is none;
// `*status` is its lstat.
FileErrorKind FindIgnoringCase(const WalkedPath& walked, const std::string& name,
                               const WalkRules& rules, std::string* found, struct stat* status) {
  found->clear();
  // The names are listed by the directory's path; the one taken is then looked at, and used,
  // where it is, in the directory held open.
  DIR* stream = opendir(walked.Spelled.empty() ? "." : walked.Spelled.c_str());
  if (stream == nullptr) {
    return errno == ENOENT ? FileErrorKind::kMissingPath : KindFromPosixError(errno, false);
  }
  for (;;) {
    errno = 0;
    const dirent* listed = readdir(stream);
    if (listed == nullptr) break;
    const std::string_view candidate = listed->d_name;
    if (candidate == "." || candidate == ".." || !EqualIgnoringAsciiCase(candidate, name) ||
        (!found->empty() && candidate >= *found)) {
      continue;
    }
    struct stat seen;
    if (fstatat(walked.Dir, walked.In(listed->d_name).c_str(), &seen, AT_SYMLINK_NOFOLLOW) == 0 &&
        TrustedOwner(seen.st_uid, rules)) {
      *found = candidate;
      *status = seen;
    }
  }
  const int error = errno;
  closedir(stream);
  if (error != 0) {
    found->clear();
    return KindFromPosixError(error, false);
  }
  return FileErrorKind::kNone;
}

// Whether `name` may be looked up ignoring letter case when its spelling is missing.
bool MayIgnoreCase(const std::string& name, const WalkRules& rules) {
  return !rules.ExactNames && name != "." && name != "..";
}

// Finds the entry of the directory `walked` that `name` names: `name` itself when an entry is
// spelled so, else one that FindIgnoringCase finds. `*entry` is the name to use (`name` when
// there is none) and `*exists` whether there is one; `*status` is its lstat.
FileErrorKind FindEntry(const WalkedPath& walked, const std::string& name, const WalkRules& rules,
                        std::string* entry, bool* exists, struct stat* status) {
  *entry = name;
  *exists = false;
  if (fstatat(walked.Dir, walked.In(name).c_str(), status, AT_SYMLINK_NOFOLLOW) == 0) {
    *exists = true;
    return FileErrorKind::kNone;
  }
  if (errno != ENOENT) return KindFromPosixError(errno, false);
  if (!MayIgnoreCase(name, rules)) return FileErrorKind::kNone;
  std::string found;
  const FileErrorKind kind = FindIgnoringCase(walked, name, rules, &found, status);
  if (kind != FileErrorKind::kNone) return kind;
  if (!found.empty()) {
    *entry = found;
    *exists = true;
  }
  return FileErrorKind::kNone;
}

// Makes `walked` the root directory, which is root's: the root of the file system, as the
// process sees it.
FileErrorKind StartAtRoot(WalkedPath* walked) {
  WalkedPath root;
  root.AtRoot = true;
  root.Spelled.assign(1, '/');  // assign, not = "/": g++ 12 warns falsely of an overlap
  walked->TakeOver(root);
  return FileErrorKind::kNone;
}

// Follows the link `name` of `walked`'s directory, which the rule must allow: its target's
// components go on `*todo` (the next one last), from the root when it is absolute.
FileErrorKind FollowLink(WalkedPath* walked, const std::string& name, const WalkRules& rules,
                         int* hops, std::vector<std::string>* todo, std::string* last) {
  struct stat link;
  std::string target;
  if (!ReadLinkAt(walked->Dir, walked->In(name), &link, &target)) {
    return errno == EINVAL ? FileErrorKind::kMissingPath : KindFromPosixError(errno, false);
  }
  if (!TrustedOwner(link.st_uid, rules)) {
    return RefuseOwner(rules, "the link " + Join(walked->Spelled, name), link.st_uid);
  }
  // Links that go round in a loop lead to no file: refused as what is not a file is.
  if (++*hops > kMostLinks) {
    if (rules.Why != nullptr) *rules.Why = "its links go round in a loop";
    return FileErrorKind::kNotAFile;
  }
  const PathParts parts = HostPathParts(target);
  if (parts.FromRoot) {
    const FileErrorKind kind = StartAtRoot(walked);
    if (kind != FileErrorKind::kNone) return kind;
  }
  std::vector<std::string> components = parts.Components;
  if (last != nullptr) {
    // The link was the last component: its target's last component takes its place.
    *last = components.empty() ? "." : components.back();
    if (!components.empty()) components.pop_back();
  }
  todo->insert(todo->end(), components.rbegin(), components.rend());
  return FileErrorKind::kNone;
}

// Goes down into the directory `component` of `walked`: its spelling first, else what
// FindIgnoringCase finds; a link there is followed as the rule allows.
FileErrorKind StepInto(WalkedPath* walked, const std::string& component, const WalkRules& rules,
                       int* hops, std::vector<std::string>* todo) {
  if (component == ".") return FileErrorKind::kNone;
  std::string entry = component;
  for (;;) {
    WalkedPath next;
    next.Dir = OpenAt(walked->Dir, walked->In(entry), kDirectoryFlags);
    if (next.Dir >= 0) {
      next.Spelled = Join(walked->Spelled, entry);
      const FileErrorKind kind =
          CheckDirectoryOwner(next.Dir, rules, "the directory " + next.Spelled);
      if (kind != FileErrorKind::kNone) return kind;
      walked->TakeOver(next);
      return FileErrorKind::kNone;
    }
    next.Dir = AT_FDCWD;
    const int error = errno;
    if (error == ENOTDIR || error == ELOOP) {
      // A link, which is followed as the rule allows, or no directory at all.
      struct stat status;
      if (fstatat(walked->Dir, walked->In(entry).c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISLNK(status.st_mode)) {
        return FollowLink(walked, entry, rules, hops, todo, nullptr);
      }
      return FileErrorKind::kMissingPath;
    }
    if (error != ENOENT) return KindFromPosixError(error, false);
    if (entry != component || !MayIgnoreCase(component, rules)) return FileErrorKind::kMissingPath;
    struct stat status;
    const FileErrorKind kind = FindIgnoringCase(*walked, component, rules, &entry, &status);
    if (kind != FileErrorKind::kNone) return kind;
    if (entry.empty()) return FileErrorKind::kMissingPath;
  }
}

// Walks the components on `*todo` (the next one last) from `walked`.
FileErrorKind WalkComponents(WalkedPath* walked, const WalkRules& rules, int* hops,
                             std::vector<std::string>* todo) {
  while (!todo->empty()) {
    const std::string component = todo->back();
    todo->pop_back();
    const FileErrorKind kind = StepInto(walked, component, rules, hops, todo);
    if (kind != FileErrorKind::kNone) return kind;
  }
  return FileErrorKind::kNone;
}

}  // namespace

PathParts DosPathParts(std::string_view path) {
  PathParts parts;
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    path.remove_prefix(2);
  }
  parts.FromRoot = !path.empty() && (path[0] == '/' || path[0] == '\\');
  std::string component;
  auto end_component = [&parts, &component] {
    if (component != "." && component != "..") {
      const std::size_t kept = component.find_last_not_of(" .");
      component.erase(kept == std::string::npos ? 0 : kept + 1);
    }
    if (!component.empty()) parts.Components.push_back(component);
    component.clear();
  };
  for (char c : path) {
    if (c == '/' || c == '\\') {
      end_component();
    } else {
      component += c;
    }
  }
  end_component();
  return parts;
}

PathParts HostPathParts(std::string_view path) {
  PathParts parts;
  parts.FromRoot = !path.empty() && path[0] == '/';
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.Components.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

FileErrorKind RefuseOwner(const WalkRules& rules, const std::string& what, uid_t owner) {
  if (rules.Why != nullptr) {
    const passwd* entry = getpwuid(owner);
    *rules.Why = what + " belongs to " +
                 (entry != nullptr ? std::string(entry->pw_name) : "#" + std::to_string(owner));
  }
  return FileErrorKind::kUntrusted;
}

bool TrustedOwner(uid_t owner, const WalkRules& rules) {
  return owner == 0 ||
         owner == (rules.TrustedUser < 0 ? geteuid() : static_cast<uid_t>(rules.TrustedUser));
}

FileErrorKind CheckDirectory(int dir) { return CheckDirectoryOwner(dir, {}, "this directory"); }

WalkedPath::~WalkedPath() {
  if (Dir >= 0) close(Dir);
}

std::string WalkedPath::Path() const { return Join(Spelled, Name); }

std::string WalkedPath::In(const std::string& name) const { return AtRoot ? "/" + name : name; }

void WalkedPath::TakeOver(WalkedPath& other) {
  if (Dir >= 0) close(Dir);
  Dir = other.Dir;
  AtRoot = other.AtRoot;
  Spelled = other.Spelled;
  other.Dir = AT_FDCWD;
}

FileErrorKind WalkToParent(const PathParts& parts, const WalkRules& rules, WalkedPath* walked) {
  WalkedPath start;
  FileErrorKind kind =
      parts.FromRoot ? StartAtRoot(&start) : CheckDirectoryOwner(AT_FDCWD, rules, "this directory");
  if (kind != FileErrorKind::kNone) return kind;
  std::vector<std::string> todo;
  if (parts.Components.empty()) {
    start.Name.assign(1, '.');
  } else {
    start.Name = parts.Components.back();
    todo.assign(parts.Components.rbegin() + 1, parts.Components.rend());
  }
  int hops = 0;
  kind = WalkComponents(&start, rules, &hops, &todo);
  if (kind != FileErrorKind::kNone) return kind;
  walked->TakeOver(start);
  walked->Name = start.Name;
  return FileErrorKind::kNone;
}

FileErrorKind WalkToDirectory(const PathParts& parts, const WalkRules& rules, WalkedPath* walked) {
  FileErrorKind kind = WalkToParent(parts, rules, walked);
  if (kind != FileErrorKind::kNone) return kind;
  std::vector<std::string> todo = {walked->Name};
  int hops = 0;
  kind = WalkComponents(walked, rules, &hops, &todo);
  walked->Name.assign(1, '.');
  return kind;
}

FileErrorKind FindName(WalkedPath* walked, const WalkRules& rules, bool* exists,
                       struct stat* status) {
  std::string entry;
  const FileErrorKind kind = FindEntry(*walked, walked->Name, rules, &entry, exists, status);
  if (kind == FileErrorKind::kNone) walked->Name = entry;
  return kind;
}

FileErrorKind FollowToEnd(WalkedPath* walked, const WalkRules& rules, bool* exists,
                          struct stat* status) {
  for (int hops = 0;;) {
    std::string entry;
    FileErrorKind kind = FindEntry(*walked, walked->Name, rules, &entry, exists, status);
    if (kind != FileErrorKind::kNone) return kind;
    walked->Name = entry;
    if (!*exists || !S_ISLNK(status->st_mode)) return FileErrorKind::kNone;
    std::vector<std::string> todo;
    std::string last;
    kind = FollowLink(walked, entry, rules, &hops, &todo, &last);
    if (kind == FileErrorKind::kNone) kind = WalkComponents(walked, rules, &hops, &todo);
    if (kind != FileErrorKind::kNone) return kind;
    walked->Name = last;
  }
}

FileErrorKind OpenTrustedFile(const PathParts& parts, int flags, const WalkRules& rules,
                              WalkedPath* walked, int* fd) {
  *fd = -1;
  FileErrorKind kind = WalkToParent(parts, rules, walked);
  if (kind != FileErrorKind::kNone) return kind;
  // O_NONBLOCK keeps a FIFO or device from holding the open up; O_NOFOLLOW, that a link at the
  // name is looked at before anything is opened through it. O_TRUNC waits until the file has
  // passed.
  const int open_flags =
      (flags & ~(O_TRUNC | O_CREAT)) | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  std::string spelling = walked->Name;  // the spelling a missing file is made with
  bool looked_ignoring_case = false;
  for (int hops = 0;;) {
    if (walked->Name == "." || walked->Name == "..") return FileErrorKind::kNotAFile;
    *fd = OpenAt(walked->Dir, walked->In(walked->Name), open_flags);
    if (*fd >= 0) break;
    const int error = errno;
    if (error == ELOOP) {
      // A link at the name: followed as the rule allows, to a name elsewhere.
      std::vector<std::string> todo;
      std::string last;
      kind = FollowLink(walked, walked->Name, rules, &hops, &todo, &last);
      if (kind == FileErrorKind::kNone) kind = WalkComponents(walked, rules, &hops, &todo);
      if (kind != FileErrorKind::kNone) return kind;
      walked->Name = last;
      spelling = last;
      looked_ignoring_case = false;
      continue;
    }
    if (error != ENOENT) return KindFromPosixError(error, false);
    if (!looked_ignoring_case && MayIgnoreCase(walked->Name, rules)) {
      looked_ignoring_case = true;
      std::string found;
      struct stat status;
      kind = FindIgnoringCase(*walked, walked->Name, rules, &found, &status);
      if (kind != FileErrorKind::kNone) return kind;
      if (!found.empty()) {
        walked->Name = found;
        continue;
      }
    }
    if ((flags & O_CREAT) == 0) return FileErrorKind::kMissingFile;
    // Made with the spelling given; a link put there meanwhile is looked at as any link.
    walked->Name = spelling;
    *fd = OpenAt(walked->Dir, walked->In(walked->Name), open_flags | O_CREAT, 0666);
    if (*fd >= 0) break;
    if (errno == ELOOP && ++hops <= kMostLinks) continue;
    return KindFromPosixError(errno, true);
  }
  struct stat status;
  int failed = 0;
  if (fstat(*fd, &status) != 0) {
    failed = errno;
  } else if (!S_ISREG(status.st_mode)) {
    failed = EISDIR;
  } else if (status.st_nlink > 1 || (rules.OwnedFile && !TrustedOwner(status.st_uid, rules))) {
    // Another name of the file may be any file of the user's; another user's file may say
    // anything. (One removed since it was opened has none.)
    close(*fd);
    *fd = -1;
    return FileErrorKind::kUntrusted;
  } else if ((flags & O_TRUNC) != 0 && status.st_size > 0 && ftruncate(*fd, 0) != 0) {
    failed = errno;
  } else {
    return FileErrorKind::kNone;
  }
  close(*fd);
  *fd = -1;
  return KindFromPosixError(failed, false);
}

}  // namespace keldrix::posix
