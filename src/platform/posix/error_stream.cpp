#include "platform/error_stream.h"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace keldrix {

void WriteStandardErrorLine(std::string_view line) {
  std::string text(line);
  text += '\n';
  std::string_view left = text;
  while (!left.empty()) {
    const ssize_t wrote = write(2, left.data(), left.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return;
    left.remove_prefix(static_cast<std::size_t>(wrote));
  }
}

}  // namespace keldrix
