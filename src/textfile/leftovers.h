// What runs killed before their end leave behind: a new file is written under the name
// "<target>.<process id>-<n>.tmp" beside its target until it is renamed over it (where the
// system cannot make a file without a name), and a kill between the two leaves that name.
#ifndef KELDRIX_TEXTFILE_LEFTOVERS_H_
#define KELDRIX_TEXTFILE_LEFTOVERS_H_

#include <string>
#include <string_view>

namespace keldrix {

// Whether `name` is such a name for `target`; `*pid` is its process id.
bool IsTemporaryNameOf(std::string_view name, std::string_view target, long* pid);

// Removes from `directory` the temporary names of `target` whose process runs no more (never
// one of a live process, which may still be writing it). Called under the lock, so no other
// node's run is writing one. Returns how many it removed.
int RemoveLeftTemporaries(const std::string& directory, std::string_view target);

}  // namespace keldrix

#endif  // KELDRIX_TEXTFILE_LEFTOVERS_H_
