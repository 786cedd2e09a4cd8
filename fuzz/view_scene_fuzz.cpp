// keldrix-view's scene parser and renderer on any scene it would draw (up to its size limit):
// the picture stays 640 by 350 pixels of the 16 colours, every command is drawn or named, and
// what it says about the scene is safe for the sysop's terminal.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fonts.h"
#include "fuzz_support.h"
#include "scene_parse.h"
#include "scene_render.h"
#include "view_files.h"
#include "view_support.h"

using namespace keldrix;
using namespace keldrix::fuzz;
using namespace keldrix::view;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const SceneFonts* fonts = [] {
    auto* loaded = new SceneFonts;
    std::string error;
    FUZZ_CHECK(LoadSceneFonts(*loaded, error));
    return loaded;
  }();
  if (size > kLargestScene) return 0;  // refused before it is parsed
  const std::string_view scene(reinterpret_cast<const char*>(data), size);

  const ParsedScene parsed = ParseScene(scene);
  int last_line = 1;
  for (char c : scene) last_line += c == '\n' || c == '\r';
  for (const RipCommand& command : parsed.Commands) {
    FUZZ_CHECK(command.Line >= 1 && command.Line <= last_line);
    FUZZ_CHECK(!command.Name.empty() && command.Name.size() <= 2);
  }
  for (const PlainLine& line : parsed.Plain) {
    FUZZ_CHECK(line.Line >= 1 && line.Line <= last_line && !line.Text.empty());
  }

  const RenderResult result = RenderScene(scene, *fonts);
  FUZZ_CHECK(result.Picture.Pixels.size() ==
             static_cast<std::size_t>(kScreenWidth) * kScreenHeight);
  // Every pixel a colour of the palette: no bit above the low four is set anywhere.
  std::uint64_t high_bits = 0;
  for (std::size_t i = 0; i < result.Picture.Pixels.size(); i += 8) {
    std::uint64_t eight;
    std::memcpy(&eight, result.Picture.Pixels.data() + i, sizeof eight);
    high_bits |= eight & 0xF0F0F0F0F0F0F0F0ULL;
  }
  FUZZ_CHECK(high_bits == 0);
  FUZZ_CHECK(result.CommandsDrawn >= 0 &&
             static_cast<std::size_t>(result.CommandsDrawn) <= parsed.Commands.size());
  // Every command is drawn or named; an icon button is both.
  FUZZ_CHECK(static_cast<std::size_t>(result.CommandsDrawn) + result.NotDrawn.size() >=
             parsed.Commands.size() + parsed.Plain.size());
  for (const std::string& note : result.NotDrawn) {
    FUZZ_CHECK(note.starts_with("line "));
    FUZZ_CHECK(note.find('\n') == std::string::npos);
    FUZZ_CHECK(SafeForTerminal(note));
  }
  return 0;
}
