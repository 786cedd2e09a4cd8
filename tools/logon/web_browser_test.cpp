// The web page of -W in a real browser: headless Chromium loads the page that three calls left
// (one caller named with markup, one sysop skipped), takes its screenshot and writes out its
// document as it parsed it. The document holds only the page's own elements, and the
// screenshot shows the picture in the 4:3 shape of a caller's screen, the title and the callers.
// Skips where Chromium is missing (the stage "browser" of scripts/packages.list installs it).
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/logon_fixture.h"

namespace keldrix::logon::testing {
namespace {

// The Chromium on the search path, or "".
std::string FindChromium() {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "";
  for (std::size_t start = 0; start <= dirs.size();) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string program = dirs.substr(start, end - start) + "/chromium";
    if (end > start && access(program.c_str(), X_OK) == 0) return program;
    start = end + 1;
  }
  return "";
}

// A file URL of an absolute path, every byte but the unreserved ones and '/' percent-encoded.
std::string FileUrl(const std::string& path) {
  std::string url = "file://";
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' ||
        c == '-' || c == '.' || c == '_' || c == '~') {
      url += c;
    } else {
      constexpr char kHex[] = "0123456789ABCDEF";
      url += '%';
      url += kHex[byte >> 4];
      url += kHex[byte & 15];
    }
  }
  return url;
}

struct Rgb {
  int R, G, B;
};

struct Picture {
  unsigned Width = 0;
  unsigned Height = 0;
  std::vector<unsigned char> Pixels;  // RGB, row by row
  Rgb At(unsigned x, unsigned y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * Width + x) * 3;
    return {Pixels[i], Pixels[i + 1], Pixels[i + 2]};
  }
};

bool ReadPicture(const std::string& path, Picture* picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return false;
  image.format = PNG_FORMAT_RGB;
  picture->Width = image.width;
  picture->Height = image.height;
  picture->Pixels.resize(PNG_IMAGE_SIZE(image));
  return png_image_finish_read(&image, nullptr, picture->Pixels.data(), 0, nullptr) != 0;
}

// A 640 by 350 picture, as keldrix-view draws the scene, of one colour no page text has.
constexpr Rgb kMagenta = {255, 0, 255};

void WriteSceneSizedPicture(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = 640;
  image.height = 350;
  image.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> pixels;
  for (int i = 0; i < 640 * 350; ++i) {
    pixels.push_back(kMagenta.R);
    pixels.push_back(kMagenta.G);
    pixels.push_back(kMagenta.B);
  }
  ASSERT_NE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr), 0);
}

bool Near(Rgb a, Rgb b) {
  return std::abs(a.R - b.R) <= 24 && std::abs(a.G - b.G) <= 24 && std::abs(a.B - b.B) <= 24;
}

// The names of the elements the document opens, in order: every "<" that a letter follows, as
// the serialized document writes the "<" of a text as "&lt;".
std::vector<std::string> ElementNames(const std::string& dom) {
  std::vector<std::string> names;
  for (std::size_t at = dom.find('<'); at != std::string::npos; at = dom.find('<', at + 1)) {
    std::size_t end = at + 1;
    while (end < dom.size() && std::isalnum(static_cast<unsigned char>(dom[end]))) ++end;
    if (end > at + 1) names.push_back(dom.substr(at + 1, end - at - 1));
  }
  return names;
}

class WebBrowserTest : public LogonTest {};

TEST_F(WebBrowserTest, ChromiumShowsThePageOfThreeCalls) {
  const std::string chromium = FindChromium();
  if (chromium.empty()) {
    GTEST_SKIP() << "no chromium on the search path (the Debian package chromium: sh "
                    "scripts/ensure-packages.sh --stage browser)";
  }
  const std::string web = Root() + "/web";
  std::filesystem::create_directories(web);
  WriteSceneSizedPicture(web + "/lastten.png");
  const std::vector<std::string> options = {"-W", web, "-s", "90"};
  ASSERT_EQ(Logon(options).ExitStatus, 0);
  WriteDrop("<svg onload=alert()>", "14400", "\"><img src=x>", "10");
  ASSERT_EQ(Logon(options).ExitStatus, 0);
  WriteDrop("Sysop Sam", "38400", "Sysop Town", "99");
  const RunResult skipped = Logon(options);
  ASSERT_EQ(skipped.ExitStatus, 0);
  ExpectLogLine(skipped, kSharedDir, kDropPath, "skipped: security level \"99\" is at least -s 90");

  // A profile and a home of its own, so that nothing of the tester's is read or changed.
  const TempDir profile;
  const std::string screenshot = Root() + "/page.png";
  std::vector<std::string> arguments = {"--headless",
                                        "--disable-gpu",
                                        "--disable-quic",
                                        "--no-first-run",
                                        "--disable-background-networking",
                                        "--disable-component-update",
                                        "--disable-sync",
                                        "--user-data-dir=" + profile.File("profile"),
                                        "--hide-scrollbars",
                                        "--force-device-scale-factor=1",
                                        "--window-size=800,900",
                                        "--screenshot=" + screenshot,
                                        "--dump-dom"};
  // Chromium's sandbox refuses to start as root, as the tests run in CI.
  if (geteuid() == 0) arguments.push_back("--no-sandbox");
  arguments.push_back(FileUrl(web + "/index.html"));
  const RunResult browser =
      keldrix::testing::RunChild(chromium, arguments, Root(),
                                 {"HOME=" + profile.Path(), "XDG_CONFIG_HOME=" + profile.Path(),
                                  "XDG_CACHE_HOME=" + profile.Path()});
  ASSERT_EQ(browser.ExitStatus, 0) << browser.Stderr;

  // The document holds the page's elements and no other: the caller's name and place are text.
  const std::string& dom = browser.Stdout;
  std::vector<std::string> expected = {"html",  "head", "meta", "meta", "meta",  "title",
                                       "style", "body", "h1",   "img",  "table", "thead",
                                       "tr",    "th",   "th",   "th",   "tbody"};
  for (int row = 0; row < 10; ++row) expected.insert(expected.end(), {"tr", "td", "td", "td"});
  expected.insert(expected.end(), {"p", "a"});
  EXPECT_EQ(ElementNames(dom), expected) << dom;
  EXPECT_NE(dom.find("<td>&lt;svg onload=alert()&gt;</td><td>\"&gt;&lt;img src=x&gt;</td>"
                     "<td>14400</td>"),
            std::string::npos)
      << dom;
  EXPECT_NE(dom.find("<td>Ann Lee</td><td>Springfield</td><td>2400</td>"), std::string::npos);
  EXPECT_EQ(dom.find("Sysop"), std::string::npos);

  Picture shot;
  ASSERT_TRUE(ReadPicture(screenshot, &shot));
  ASSERT_EQ(shot.Width, 800u);
  ASSERT_EQ(shot.Height, 900u);
  // The picture: 640 by 350 pixels shown 640 by 480, solid, where the page puts it.
  unsigned left = shot.Width, right = 0, top = shot.Height, bottom = 0;
  std::size_t magenta = 0;
  for (unsigned y = 0; y < shot.Height; ++y) {
    for (unsigned x = 0; x < shot.Width; ++x) {
      if (!Near(shot.At(x, y), kMagenta)) continue;
      ++magenta;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  ASSERT_GT(magenta, 0u) << "no picture in the screenshot";
  EXPECT_EQ(right + 1 - left, 640u);
  EXPECT_EQ(bottom + 1 - top, 480u);
  EXPECT_EQ(magenta, 640u * 480u);
  EXPECT_EQ(left, 16u);
  // The yellow title above it; below it the light red places and the yellow speeds of the two
  // callers.
  const auto count = [&](Rgb colour, unsigned from_y, unsigned to_y) {
    std::size_t n = 0;
    for (unsigned y = from_y; y < to_y; ++y) {
      for (unsigned x = 0; x < shot.Width; ++x) n += Near(shot.At(x, y), colour);
    }
    return n;
  };
  EXPECT_GT(count({255, 255, 85}, 0, top), 100u);
  EXPECT_GT(count({255, 85, 85}, bottom, shot.Height), 100u);
  EXPECT_GT(count({255, 255, 85}, bottom, shot.Height), 100u);
}

}  // namespace
}  // namespace keldrix::logon::testing
