// The line reader and the end-of-file test on arbitrary bytes, held against the line rules.
// An input that starts with 'P' is put behind a pad that fills the reader's buffer all but a
// few bytes, so that lines, CR LF pairs and byte 26 fall across a refill. The pad is one long
// line, so that such an input costs no more checks than a short one.
#include <cstddef>
#include <cstdint>
#include <string>

#include "failure/run_failure.h"
#include "fuzz_support.h"
#include "textfile/data_file.h"
#include "textfile/try_file.h"

using namespace keldrix;
using namespace keldrix::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ScratchDir();
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (size >= 2 && bytes[0] == 'P') {
    const std::size_t length = 65536 - static_cast<unsigned char>(bytes[1]) % 16;
    bytes = std::string(length - 2, 'a') + "\r\n" + bytes.substr(2);
  }
  WriteWhole("text", bytes);
  const ModelLines model = SplitLines(bytes);

  DataFile file;
  FUZZ_CHECK(TryOpenDataFile(file, "text", DataOpen::kRead) == FileErrorKind::kNone);
  for (std::size_t k = 0; k <= model.lines.size(); ++k) {
    FUZZ_CHECK(AtEndOfFile(file) == (k == model.lines.size()));
    FUZZ_CHECK(AtEndOfFile(file) == (k == model.lines.size()));  // it consumes nothing
    if (k == model.lines.size()) break;
    const std::string& want = model.lines[k];
    switch (k % 4) {
      case 0:
        FUZZ_CHECK(ReadTextLine(file) == want);
        break;
      case 1:
        SkipTextLine(file);
        break;
      case 2:
        FUZZ_CHECK(TextLineEquals(file, want));
        break;
      default:
        // A text that differs in its last byte, or is one byte longer or shorter.
        if (want.empty()) {
          FUZZ_CHECK(!TextLineEquals(file, "x"));
        } else if (want.size() % 3 == 0) {
          FUZZ_CHECK(!TextLineEquals(file, want + want.back()));
        } else if (want.size() % 3 == 1) {
          FUZZ_CHECK(!TextLineEquals(file, want.substr(0, want.size() - 1)));
        } else {
          std::string other = want;
          other.back() = static_cast<char>(other.back() ^ 1);
          FUZZ_CHECK(!TextLineEquals(file, other));
        }
        break;
    }
  }
  bool past_end = false;
  try {
    ReadTextLine(file);
  } catch (const RunFailure& failure) {
    past_end = failure.Message == kInputPastEnd;
  }
  FUZZ_CHECK(past_end);
  CloseDataFile(file);
  return 0;
}
