// Pixels, lines, boxes and flood fills of the scene's drawing.
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "scene_painting.h"

namespace keldrix::view {

void Plot(Painting& p, int x, int y, int colour, bool may_xor) {
  const Viewport& v = p.View;
  x += v.X0;
  y += v.Y0;
  if (x < v.X0 || x > v.X1 || y < v.Y0 || y > v.Y1) return;
  std::uint8_t& pixel = Pixels(p)[y * kScreenWidth + x];
  pixel = static_cast<std::uint8_t>((may_xor && p.Xor ? pixel ^ colour : colour) & 15);
}

namespace {

// A pixel of a styled line, with the two beside it across the line when it is thick.
void LinePixel(Painting& p, int x, int y, int colour, bool mostly_horizontal) {
  Plot(p, x, y, colour, true);
  if (p.Thickness != 3) return;
  if (mostly_horizontal) {
    Plot(p, x, y - 1, colour, true);
    Plot(p, x, y + 1, colour, true);
  } else {
    Plot(p, x - 1, y, colour, true);
    Plot(p, x + 1, y, colour, true);
  }
}

}  // namespace

void Line(Painting& p, int x0, int y0, int x1, int y1) {
  const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  const bool mostly_horizontal = dx >= -dy;
  int err = dx + dy;
  for (int step = 0;; ++step) {
    if (((p.LinePattern >> (15 - step % 16)) & 1) != 0) {
      LinePixel(p, x0, y0, p.Colour, mostly_horizontal);
    }
    if (x0 == x1 && y0 == y1) break;
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

// From the upper end down, as terminals draw the strokes of their fonts: the error starts at
// half the longer side, cut down, and the shorter side steps when it reaches the longer.
void StrokeLine(Painting& p, int x0, int y0, int x1, int y1, int colour) {
  if (y1 < y0) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  const int dx = std::abs(x1 - x0), dy = y1 - y0;
  const int sx = x0 < x1 ? 1 : -1;
  const bool mostly_horizontal = dx >= dy;
  const int major = mostly_horizontal ? dx : dy, minor = mostly_horizontal ? dy : dx;
  int err = major / 2;
  for (int step = 0; step <= major; ++step) {
    Plot(p, x0, y0, colour);
    err += minor;
    const bool across = err >= major;
    if (across) err -= major;
    if (mostly_horizontal) {
      x0 += sx;
      if (across) ++y0;
    } else {
      ++y0;
      if (across) x0 += sx;
    }
  }
}

void Rectangle(Painting& p, int x0, int y0, int x1, int y1) {
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  Line(p, x0, y0, x1, y0);
  if (y1 != y0) Line(p, x0, y1, x1, y1);
  if (y1 - y0 > 1) {
    Line(p, x0, y0 + 1, x0, y1 - 1);
    if (x1 != x0) Line(p, x1, y0 + 1, x1, y1 - 1);
  }
}

namespace {

// Narrows the box (viewport coordinates, corners in order) to the viewport; false when
// nothing of it is inside.
bool ClipBox(const Viewport& v, long long& x0, long long& y0, long long& x1, long long& y1) {
  x0 = std::max(x0, 0LL);
  y0 = std::max(y0, 0LL);
  x1 = std::min<long long>(x1, v.X1 - v.X0);
  y1 = std::min<long long>(y1, v.Y1 - v.Y0);
  return x0 <= x1 && y0 <= y1;
}

// Pixels `x0` to `x1` of row `y` (screen coordinates, inside the viewport) in the fill style.
void FillRow(Painting& p, int x0, int x1, int y) {
  const std::uint8_t bits = p.FillPattern[y & 7];
  std::uint8_t* row = Pixels(p).data() + y * kScreenWidth;
  for (int x = x0; x <= x1; ++x) {
    row[x] = static_cast<std::uint8_t>(((bits >> (7 - (x & 7))) & 1) != 0 ? p.FillColour : 0);
  }
}

}  // namespace

void Bar(Painting& p, int x0, int y0, int x1, int y1) {
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  long long a = x0, b = y0, c = x1, d = y1;
  if (!ClipBox(p.View, a, b, c, d)) return;
  for (long long y = b; y <= d; ++y) {
    FillRow(p, static_cast<int>(a + p.View.X0), static_cast<int>(c + p.View.X0),
            static_cast<int>(y + p.View.Y0));
  }
}

void SolidBox(Painting& p, long long x0, long long y0, long long x1, long long y1, int colour) {
  if (!ClipBox(p.View, x0, y0, x1, y1)) return;
  for (long long y = y0; y <= y1; ++y) {
    std::fill_n(Pixels(p).begin() + (y + p.View.Y0) * kScreenWidth + x0 + p.View.X0, x1 - x0 + 1,
                static_cast<std::uint8_t>(colour & 15));
  }
}

void SolidScreenBox(Painting& p, int x0, int y0, int x1, int y1, int colour) {
  x0 = std::max(x0, 0), y0 = std::max(y0, 0);
  x1 = std::min(x1, kScreenWidth - 1), y1 = std::min(y1, kScreenHeight - 1);
  for (int y = y0; y <= y1 && x0 <= x1; ++y) {
    std::fill_n(Pixels(p).begin() + y * kScreenWidth + x0, x1 - x0 + 1,
                static_cast<std::uint8_t>(colour));
  }
}

namespace {

// The spans of row `y`, from `left` to `right`, that the fill has still to take: one seed
// each, at its left end.
void SeedRow(Painting& p, int left, int right, int y, int border) {
  if (y < p.View.Y0 || y > p.View.Y1) return;
  const std::uint8_t* pixels = Pixels(p).data() + y * kScreenWidth;
  const std::uint16_t* taken = p.Fill.Taken.data() + y * kScreenWidth;
  bool in_run = false;
  for (int x = left; x <= right; ++x) {
    const bool open = taken[x] != p.Fill.Number && pixels[x] != border;
    if (open && !in_run) p.Fill.Seeds.emplace_back(x, y);
    in_run = open;
  }
}

}  // namespace

// Span by span: a pixel is taken once, and painted as it is taken, so the pixels still to test
// keep the colours they had.
void FloodFill(Painting& p, int x, int y, int border) {
  const Viewport& v = p.View;
  const int ax = x + v.X0, ay = y + v.Y0;
  if (ax < v.X0 || ax > v.X1 || ay < v.Y0 || ay > v.Y1) return;
  const std::uint8_t* pixels = Pixels(p).data();
  if (pixels[ay * kScreenWidth + ax] == border) return;
  FillWork& work = p.Fill;
  if (work.Taken.empty() || ++work.Number == 0) {
    work.Taken.assign(Pixels(p).size(), 0);
    work.Number = 1;
  }
  const std::uint16_t mark = work.Number;
  std::uint16_t* taken = work.Taken.data();
  work.Seeds.assign(1, {ax, ay});
  while (!work.Seeds.empty()) {
    const auto [sx, sy] = work.Seeds.back();
    work.Seeds.pop_back();
    const int row = sy * kScreenWidth;
    if (taken[row + sx] == mark || pixels[row + sx] == border) continue;
    int left = sx, right = sx;
    while (left > v.X0 && taken[row + left - 1] != mark && pixels[row + left - 1] != border) {
      --left;
    }
    while (right < v.X1 && taken[row + right + 1] != mark && pixels[row + right + 1] != border) {
      ++right;
    }
    std::fill(taken + row + left, taken + row + right + 1, mark);
    FillRow(p, left, right, sy);
    SeedRow(p, left, right, sy - 1, border);
    SeedRow(p, left, right, sy + 1, border);
  }
}

}  // namespace keldrix::view
