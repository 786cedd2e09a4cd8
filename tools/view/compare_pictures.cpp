// compare_pictures: how many pixels of two PNG pictures of the same size differ, for measuring
// the previewer against a terminal's picture of the same scene (testdata/compare_terminal.sh).
//   compare_pictures A.png B.png [--rows N]
// Prints "N of TOTAL pixels differ (P%)", counting the top N rows only when --rows is given (a
// caller's screen whose bottom row is the terminal's own status line); exit status 2 when a
// picture cannot be read, the sizes differ or the arguments are not these.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "png_file.h"

int main(int argc, char** argv) {
  using keldrix::view::ReadPng;
  using keldrix::view::RgbImage;
  long rows = -1;  // all of them
  bool usage = argc != 3 && argc != 5;
  if (argc == 5) {
    char* end = nullptr;
    rows = std::strtol(argv[4], &end, 10);
    usage = std::string(argv[3]) != "--rows" || *argv[4] == '\0' || *end != '\0' || rows < 0;
  }
  if (usage) {
    std::fprintf(stderr, "usage: compare_pictures A.png B.png [--rows N]\n");
    return 2;
  }
  RgbImage a, b;
  std::string error;
  if (!ReadPng(argv[1], a, error) || !ReadPng(argv[2], b, error)) {
    std::fprintf(stderr, "compare_pictures: %s\n", error.c_str());
    return 2;
  }
  if (a.Width != b.Width || a.Height != b.Height) {
    std::fprintf(stderr, "compare_pictures: %dx%d and %dx%d\n", a.Width, a.Height, b.Width,
                 b.Height);
    return 2;
  }
  const long height = rows < 0 || rows > a.Height ? a.Height : rows;
  const long total = static_cast<long>(a.Width) * height;
  long differ = 0;
  for (std::size_t i = 0; i + 2 < a.Rgb.size() && i / 3 < static_cast<std::size_t>(total); i += 3) {
    if (a.Rgb[i] != b.Rgb[i] || a.Rgb[i + 1] != b.Rgb[i + 1] || a.Rgb[i + 2] != b.Rgb[i + 2]) {
      ++differ;
    }
  }
  std::printf("%ld of %ld pixels differ (%.2f%%)\n", differ, total,
              total > 0 ? 100.0 * differ / total : 0.0);
  return 0;
}
