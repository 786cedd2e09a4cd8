/*
 * Deletes temporary files whose writing process has ended, by parsing each directory name for the
 * target and a process id, then checking that id.
 */
#include "textfile/leftovers.h"

#include "platform/directory.h"
#include "platform/replace.h"

namespace keldrix {
namespace {

// Digits only, at least one and at most nine (a process id fits a long).
bool Digits(std::string_view text) {
  // Nine digits give at most 999999999, which fits a 32-bit long, so std::stol below cannot throw.
  if (text.empty() || text.size() > 9) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

bool IsTemporaryNameOf(std::string_view name, std::string_view target, long* pid) {
  constexpr std::string_view kEnd = ".tmp";
  // The size test comes first so that name[target.size()] is in range. For target "a.txt",
  // "a.txt.12-3.tmp" leaves "12-3", hence process id 12.
  if (name.size() <= target.size() + 1 + kEnd.size() || !name.starts_with(target) ||
      name[target.size()] != '.' || !name.ends_with(kEnd)) {
    return false;
  }
  const std::string_view middle =
      name.substr(target.size() + 1, name.size() - target.size() - 1 - kEnd.size());
  const std::size_t dash = middle.find('-');
  // A second dash is refused too: "1-2-3" leaves "2-3", which is not all digits.
  if (dash == std::string_view::npos || !Digits(middle.substr(0, dash)) ||
      !Digits(middle.substr(dash + 1))) {
    return false;
  }
  *pid = std::stol(std::string(middle.substr(0, dash)));
  return true;
}

int RemoveLeftTemporaries(const std::string& directory, std::string_view target) {
  int removed = 0;
  for (const std::string& name : DirectoryNames(directory)) {
    long pid = 0;
    if (!IsTemporaryNameOf(name, target, &pid) || pid == ThisProcessId() || ProcessIsRunning(pid)) {
      continue;
    }
    // A failed removal is only left uncounted, and the loop goes on.
    if (RemoveFile(directory == "." ? name : directory + "/" + name) == FileErrorKind::kNone) {
      ++removed;
    }
  }
  return removed;
}

}  // namespace keldrix
