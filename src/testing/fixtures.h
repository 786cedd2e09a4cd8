// Fixtures that need no GoogleTest, shared by the tests and the fuzz targets: the entries of a
// directory with their bytes, and the files the program reads, built byte by byte. They are
// written here without the program's code, since they are what the program is checked against.
#ifndef KELDRIX_TESTING_FIXTURES_H_
#define KELDRIX_TESTING_FIXTURES_H_

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace keldrix::testing {

// The entries of a directory tree by path relative to its root, with '/' between components:
// a regular file with its bytes, a directory as "NAME/" with no bytes (its entries follow it),
// a symbolic link as "<link to TARGET>" (not followed), anything else as "<not a regular
// file>". A missing entry is a missing file.
using Files = std::map<std::string, std::string>;

// Every entry under `dir`. A file that cannot be read holds "<unreadable>".
Files Snapshot(const std::string& dir);

// The paths of `files`, directories ending in '/'.
std::set<std::string> Names(const Files& files);

// Bytes shown readably: printable ASCII as it is, every other byte (and the backslash) as \xNN.
std::string Shown(std::string_view bytes);

// `text` left-aligned in `width` bytes: cut at the width, padded with spaces.
std::string Field(std::string_view text, std::size_t width);

// A 46-byte history record as the program stores it: name, location and speed in fields of 20,
// 20 and 6 bytes. Like every builder here it takes the caller as name, speed, location.
std::string StoredRecord(std::string_view name, std::string_view bps, std::string_view from);

// The lines, each followed by CR LF.
std::string CrLfLines(const std::vector<std::string>& lines);

// A 52-line drop file with the given name, speed, location and security level on lines 10, 2,
// 11 and 15, "line N" on the others, each line ended by CR LF.
std::string DropFile(std::string_view name, std::string_view bps, std::string_view from,
                     std::string_view level);

}  // namespace keldrix::testing

#endif  // KELDRIX_TESTING_FIXTURES_H_
