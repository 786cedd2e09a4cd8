// Shared by the fuzz targets: a scratch directory, whole files, and the line rules written out
// plainly (one byte at a time) to hold the program's reader against.
#ifndef KELDRIX_FUZZ_FUZZ_SUPPORT_H_
#define KELDRIX_FUZZ_FUZZ_SUPPORT_H_

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace keldrix::fuzz {

// Stops the run when a property does not hold; the fuzzer records the input as a crash.
#define FUZZ_CHECK(condition)                                                            \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (0)

// True when `scene` is lines each ended by CR LF, with no CR or LF elsewhere, and `lines` of
// them.
inline bool HasCrLfLines(const std::string& scene, std::size_t lines) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < scene.size(); ++i) {
    if (scene[i] == '\r') {
      if (i + 1 >= scene.size() || scene[i + 1] != '\n') return false;
      ++seen;
      ++i;
    } else if (scene[i] == '\n') {
      return false;
    }
  }
  return seen == lines && (scene.empty() || scene.back() == '\n');
}

// Empties a directory of files and directories (defined below).
inline void ClearDir(const std::string& dir = ".");

// A directory of its own, made once, which becomes the current directory. The console is
// given up first: nothing is painted on the terminal of whoever runs the fuzzer, and no run
// waits for a key.
inline const std::string& ScratchDir() {
  // Kept for the whole process: the exit handler below still needs it.
  static const std::string& dir = *new std::string([] {
    if (setsid() < 0) {
      int tty = open("/dev/tty", O_RDWR | O_NOCTTY);
      if (tty >= 0) {
        ioctl(tty, TIOCNOTTY);
        close(tty);
      }
    }
    int null = open("/dev/null", O_RDONLY);
    if (null >= 0) {
      dup2(null, 0);
      close(null);
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/keldrix-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0) std::abort();
    std::atexit([] {
      const std::string& made = ScratchDir();
      ClearDir(made);
      if (chdir("/") == 0) rmdir(made.c_str());
      unlink((made + ".out").c_str());
    });
    return pattern;
  }());
  return dir;
}

inline void WriteWhole(const std::string& path, std::string_view bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  FUZZ_CHECK(fd >= 0);
  FUZZ_CHECK(write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
  close(fd);
}

// The file's bytes, or false when it cannot be read as a regular file.
inline bool ReadWhole(const std::string& path, std::string* bytes) {
  bytes->clear();
  struct stat status;
  if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  char buffer[65536];
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) break;
    bytes->append(buffer, static_cast<std::size_t>(got));
  }
  close(fd);
  return true;
}

// Every name in the current directory, "." and ".." left out.
inline std::vector<std::string> ListDir(const std::string& dir = ".") {
  std::vector<std::string> names;
  DIR* stream = opendir(dir.c_str());
  if (stream == nullptr) return names;
  while (dirent* entry = readdir(stream)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(stream);
  return names;
}

// Empties the scratch directory (it holds regular files and directories of files only).
inline void ClearDir(const std::string& dir) {
  for (const std::string& name : ListDir(dir)) {
    const std::string path = dir + "/" + name;
    struct stat status;
    if (lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
      ClearDir(path);
      rmdir(path.c_str());
    } else {
      unlink(path.c_str());
    }
  }
}

// The lines of a text file by the rules: a byte 0 is skipped; CR ends a line and takes an LF
// right after it along; an LF, and a CR right after such an LF, belong to the line; the file
// ends at its physical end or its first byte 26; the end ends a line that has begun.
struct ModelLines {
  std::vector<std::string> lines;
};

inline ModelLines SplitLines(std::string_view bytes) {
  const std::size_t end = bytes.find('\x1a');
  if (end != std::string_view::npos) bytes = bytes.substr(0, end);
  ModelLines model;
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::string line;
    bool after_lf = false;
    while (i < bytes.size()) {
      const char c = bytes[i++];
      if (c == '\0') {
        after_lf = false;
      } else if (c == '\n') {
        line += c;
        after_lf = true;
      } else if (c == '\r' && after_lf) {
        line += c;
        after_lf = false;
      } else if (c == '\r') {
        if (i < bytes.size() && bytes[i] == '\n') ++i;
        break;
      } else {
        line += c;
        after_lf = false;
      }
    }
    model.lines.push_back(line);
  }
  return model;
}

// Splits fuzz input into parts at a marker that ordinary files do not hold.
inline std::vector<std::string> SplitInput(const std::uint8_t* data, std::size_t size,
                                           std::size_t parts) {
  static constexpr std::string_view kMarker = "\n--8<--\n";
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> out;
  while (out.size() + 1 < parts) {
    const std::size_t at = input.find(kMarker);
    if (at == std::string_view::npos) break;
    out.emplace_back(input.substr(0, at));
    input.remove_prefix(at + kMarker.size());
  }
  out.emplace_back(input);
  while (out.size() < parts) out.emplace_back();
  return out;
}

}  // namespace keldrix::fuzz

#endif  // KELDRIX_FUZZ_FUZZ_SUPPORT_H_
