/*
 * Makes the input files of a test run and turns a directory tree into a map that tests can
 * compare. Snapshot walks the tree through Collect, giving relative names with forward slashes,
 * and Names reduces the result to its keys. Field pads the parts of a stored record, while
 * DropFile builds its text with CrLfLines.
 */
#include "testing/fixtures.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace keldrix::testing {
namespace {

namespace fs = std::filesystem;

// Adds the entries of `dir` to `files`, each named `prefix` and its name.
void Collect(const fs::path& dir, const std::string& prefix, Files* files) {
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    const std::string name = prefix + entry.path().filename().generic_string();
    std::error_code error;
    // Links are tested first because is_directory follows them: a link to a directory would
    // otherwise be walked as if it were one.
    if (entry.is_symlink(error)) {
      (*files)[name] = "<link to " + fs::read_symlink(entry.path(), error).generic_string() + ">";
    } else if (entry.is_directory(error)) {
      (*files)[name + "/"] = "";
      Collect(entry.path(), name + "/", files);
    } else if (entry.is_regular_file(error)) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream bytes;
      bytes << in.rdbuf();
      (*files)[name] = in ? bytes.str() : "<unreadable>";
    } else {
      (*files)[name] = "<not a regular file>";
    }
  }
}

}  // namespace

Files Snapshot(const std::string& dir) {
  Files files;
  Collect(dir, "", &files);
  return files;
}

std::set<std::string> Names(const Files& files) {
  std::set<std::string> names;
  for (const auto& [name, bytes] : files) names.insert(name);
  return names;
}

std::string Shown(std::string_view bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    // The backslash is escaped too, as \x5C, so a literal \x0A in the bytes can't be mistaken for
    // a line feed.
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string Field(std::string_view text, std::size_t width) {
  // Longer text is cut and shorter text filled with spaces: "abc" at width 5 gives "abc" and two
  // spaces.
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

std::string StoredRecord(std::string_view name, std::string_view bps, std::string_view from) {
  // The record is 20 + 20 + 6 = 46 bytes, with `from` stored ahead of `bps`, unlike the parameter
  // order.
  return Field(name, 20) + Field(from, 20) + Field(bps, 6);
}

std::string CrLfLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

std::string DropFile(std::string_view name, std::string_view bps, std::string_view from,
                     std::string_view level) {
  std::vector<std::string> lines(52);
  for (std::size_t i = 0; i < lines.size(); ++i) lines[i] = "line " + std::to_string(i + 1);
  lines[9] = name;
  lines[1] = bps;
  lines[10] = from;
  lines[14] = level;
  return CrLfLines(lines);
}

}  // namespace keldrix::testing
