// The button of the scene (the 1U command) in the style of the last 1B: its bevel and recess,
// its surface with the sunken edge and the chisel groove, and its label.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "scene_painting.h"

namespace keldrix::view {

namespace {

// Button flags.
constexpr int kFlagClipboard = 1;
constexpr int kFlagChisel = 8;
constexpr int kFlagRecess = 16;
constexpr int kFlagDropShadow = 32;
constexpr int kFlagIcon = 128;
constexpr int kFlagBevel = 512;
constexpr int kFlagUnderlineHotKey = 2048;
constexpr int kFlagSunken = 32768;
constexpr int kFlag2HighlightHotKey = 2;

// A button's surface (corners included, in viewport coordinates), the width of its bevel, its
// label and its hot key.
struct ButtonPlace {
  int X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
  int Bevel = 0;
  std::string Label;
  int HotKey = 0;
};

// The label of a button's text "icon<>label<>host command".
std::string ButtonLabel(const std::string& text) {
  const std::size_t first = text.find("<>");
  if (first == std::string::npos) return "";
  const std::size_t second = text.find("<>", first + 2);
  return text.substr(first + 2,
                     second == std::string::npos ? std::string::npos : second - first - 2);
}

// The inset of the chisel groove from the sides and from the top and bottom, by the height
// of the button.
std::pair<int, int> ChiselInset(int height) {
  if (height < 12) return {1, 1};
  if (height < 25) return {3, 2};
  if (height < 40) return {4, 3};
  if (height < 75) return {6, 5};
  if (height < 150) return {7, 5};
  if (height < 200) return {8, 6};
  if (height < 250) return {10, 7};
  if (height < 300) return {11, 8};
  return {13, 9};
}

// A frame one pixel wide: the top row and the left column in one colour, the rest of the
// bottom row and the right column in the other.
void Frame(Painting& p, int x0, int y0, int x1, int y1, int top_left, int bottom_right) {
  SolidBox(p, x0, y0, x1, y0, top_left);
  SolidBox(p, x0, y0 + 1, x0, y1, top_left);
  SolidBox(p, x1, y0 + 1, x1, y1, bottom_right);
  SolidBox(p, x0 + 1, y1, x1 - 1, y1, bottom_right);
}

// The same, with its four corners in the corner colour: the mitres of a bevel.
void MitredFrame(Painting& p, int x0, int y0, int x1, int y1, int top_left, int bottom_right,
                 int corner) {
  Frame(p, x0, y0, x1, y1, top_left, bottom_right);
  Plot(p, x0, y0, corner);
  Plot(p, x1, y0, corner);
  Plot(p, x0, y1, corner);
  Plot(p, x1, y1, corner);
}

// Outside the surface: the bevel, then the recess around it.
void ButtonBevelAndRecess(Painting& p, const ButtonPlace& b) {
  const ButtonStyle& st = p.Button;
  for (int i = 1; i <= b.Bevel; ++i) {
    MitredFrame(p, b.X0 - i, b.Y0 - i, b.X1 + i, b.Y1 + i, st.Bright, st.Dark, st.Corner);
  }
  if (st.Flags & kFlagRecess) {
    const int r = b.Bevel + 1;
    Frame(p, b.X0 - r, b.Y0 - r, b.X1 + r, b.Y1 + r, 0, 0);
    MitredFrame(p, b.X0 - r - 1, b.Y0 - r - 1, b.X1 + r + 1, b.Y1 + r + 1, st.Dark, st.Bright,
                st.Corner);
  }
}

// The surface, its sunken edge and the chisel groove: a dark line and a bright one inside it,
// set in from the edge.
void ButtonSurface(Painting& p, const ButtonPlace& b) {
  const ButtonStyle& st = p.Button;
  SolidBox(p, b.X0, b.Y0, b.X1, b.Y1, st.Surface);
  if (st.Flags & kFlagSunken) MitredFrame(p, b.X0, b.Y0, b.X1, b.Y1, st.Dark, st.Bright, st.Corner);
  if (st.Flags & kFlagChisel) {
    const auto [across, down] = ChiselInset(b.Y1 - b.Y0 + 1);
    const int cx0 = b.X0 + across, cy0 = b.Y0 + down, cx1 = b.X1 - across, cy1 = b.Y1 - down;
    if (cx1 - cx0 > 2 && cy1 - cy0 > 2) {
      Frame(p, cx0, cy0, cx1, cy1, st.Dark, st.Bright);
      Frame(p, cx0 + 1, cy0 + 1, cx1 - 1, cy1 - 1, st.Bright, st.Dark);
    }
  }
}

// The top left corner of a label centred on the surface. In the 8 by 8 font by the label's width
// and height in pixels. In the stroke font as the terminals centre it, from the corner a pixel
// past the surface, the label's width before it is cut to pixels (w) and two heights at the
// scale s: across at left + (right - left) / 2 - round(w / 2), down at top + (bottom - top) / 2
// + 1 - round(cut(24 s) / 2) - round(10 s).
std::pair<int, int> CentredLabel(const Painting& p, const ButtonPlace& b) {
  if (p.Text.Font == 0) {
    const int w = TextWidth(p, b.Label), h = TextHeight(p);
    return {b.X0 + (b.X1 - b.X0 + 1 - w) / 2, b.Y0 + (b.Y1 - b.Y0 + 2 - h) / 2 + 1};
  }
  const double s = StrokeScale(p.Text.Size);
  const int right = b.X1 + 1, bottom = b.Y1 + 1;
  const long long half_width = std::llround(UncutStrokeWidth(p, b.Label) / 2);
  const long long rise = std::llround(Scaled(24, s) / 2.0) + std::llround(10 * s);
  return {static_cast<int>(b.X0 + (right - b.X0) / 2 - half_width),
          static_cast<int>(b.Y0 + (bottom - b.Y0) / 2 + 1 - rise)};
}

// Where the label's top left corner is: centred on the surface, or beside it by the style's
// orientation.
std::pair<int, int> LabelCorner(const Painting& p, const ButtonPlace& b) {
  const int w = TextWidth(p, b.Label), h = TextHeight(p);
  auto [tx, ty] = CentredLabel(p, b);
  switch (p.Button.Orientation) {
    case 0:
      ty = b.Y0 - b.Bevel - h - 2;
      break;
    case 1:
      tx = b.X0 - b.Bevel - w - 2;
      break;
    case 3:
      tx = b.X1 + b.Bevel + 3;
      break;
    case 4:
      ty = b.Y1 + b.Bevel + 3;
      break;
    default:
      break;
  }
  return {tx, ty};
}

// The hot key's first letter in the label, in either case, drawn again in the underline colour,
// underlined, or both, as the style asks. In the 8 by 8 font it is drawn over its place in the
// label. In the triplex font the terminals disagree: SyncTERM draws it over its place, RIPtermJS
// a text's height lower, below the label, and so does the previewer. The underline is drawn in
// the 8 by 8 font only: no terminal's picture shows where it lies under a triplex letter.
void MarkHotKey(Painting& p, const ButtonPlace& b, int tx, int ty) {
  const ButtonStyle& st = p.Button;
  std::size_t hot = b.Label.size();
  for (std::size_t i = 0; i < b.Label.size(); ++i) {
    const unsigned char ch = static_cast<unsigned char>(b.Label[i]);
    if (ch == b.HotKey || (ch >= 'a' && ch <= 'z' && ch - 32 == b.HotKey)) {
      hot = i;
      break;
    }
  }
  if (hot == b.Label.size()) return;
  const bool bitmap = p.Text.Font == 0;
  const long long hx = tx + TextWidth(p, std::string_view(b.Label).substr(0, hot));
  if ((st.Flags2 & kFlag2HighlightHotKey) && b.HotKey != 0) {
    Text(p, static_cast<int>(hx), bitmap ? ty : ty + TextHeight(p), b.Label.substr(hot, 1),
         st.Underline);
  }
  if (bitmap && (st.Flags & kFlagUnderlineHotKey)) {
    const long long n = p.Text.BitmapScale;
    const int under = ty + TextHeight(p);
    SolidBox(p, hx, under, hx + 8 * n - 1, under, st.Underline);
  }
}

// The label in the current font, over its drop shadow when the style has one.
void ButtonLabelText(Painting& p, const ButtonPlace& b) {
  if (b.Label.empty()) return;
  const auto [tx, ty] = LabelCorner(p, b);
  if (p.Button.Flags & kFlagDropShadow) Text(p, tx + 1, ty + 1, b.Label, p.Button.ShadowColour);
  Text(p, tx, ty, b.Label, p.Button.LabelColour);
  MarkHotKey(p, b, tx, ty);
}

}  // namespace

bool DrawButton(Painting& p, const RipCommand& c) {
  auto a = Args(p, c, {2, 2, 2, 2, 2, 1, 1});
  if (!a) return false;
  const std::vector<int>& v = a->Numbers;
  ButtonPlace b;
  b.X0 = std::min(v[0], v[2]);
  b.Y0 = std::min(v[1], v[3]);
  b.X1 = std::max(v[0], v[2]);
  b.Y1 = std::max(v[1], v[3]);
  // The surface ends a pixel before the corner given, as a terminal draws it.
  const ButtonStyle& st = p.Button;
  if (st.Width > 0 && st.Height > 0) {
    b.X1 = b.X0 + st.Width - 1;
    b.Y1 = b.Y0 + st.Height - 1;
  } else {
    b.X1 = std::max(b.X0, b.X1 - 1);
    b.Y1 = std::max(b.Y0, b.Y1 - 1);
  }
  b.Bevel = (st.Flags & kFlagBevel) ? st.Bevel : 0;
  b.Label = ButtonLabel(a->Text);
  b.HotKey = v[4];
  if (st.Flags & (kFlagIcon | kFlagClipboard)) {
    Refuse(p, c, "is an icon or clipboard button: it is drawn as a plain button, but its image is");
  }
  ButtonBevelAndRecess(p, b);
  ButtonSurface(p, b);
  ButtonLabelText(p, b);
  return true;
}

}  // namespace keldrix::view
