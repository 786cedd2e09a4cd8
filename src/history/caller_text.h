// A caller's field as each output shows it: the history listing, the scene, the screens, the
// call log and the web pages all take a field through these, so that every output shows one
// caller one way and nothing a caller typed acts on another caller's terminal or page.
#ifndef KELDRIX_HISTORY_CALLER_TEXT_H_
#define KELDRIX_HISTORY_CALLER_TEXT_H_

#include <string>
#include <string_view>

namespace keldrix {

// `field` (all the bytes of a record's field, padding included) without the spaces that pad
// it: only spaces at its end are dropped; a byte of value 0 ends the scan like any other byte.
std::string_view StoredText(std::string_view field);

// The field as any caller may be shown it: StoredText, with every control byte (0x00-0x1F,
// 0x7F) and 0xFF made a space. So no caller's text can act on a terminal, and the zero bytes of
// an empty record never reach a file that a BBS sends as a C string. Code page 437 letters
// (0x80-0xFE) stay; the length is StoredText's.
std::string CallerText(std::string_view field);

// In the scene: CallerText, with a backslash put before every backslash, vertical bar and
// exclamation mark, as RIPscrip writes them inside a text.
std::string SceneText(std::string_view field);

// In the screens: CallerText, with every byte that begins a BBS's display code made its
// stand-in (kDisplayCodeStands).
std::string ScreenText(std::string_view field);

// In UTF-8, for listings, JSON and web pages: CallerText, printable ASCII as it is and every
// other byte as its code page 437 glyph.
std::string CallerUtf8(std::string_view field);

// As a JSON string, quotes included: CallerUtf8 through JsonString.
std::string CallerJson(std::string_view field);

// In a web page's text or attribute values: CallerUtf8, with & < > " and ' written as the
// character references &amp; &lt; &gt; &quot; and &#39;, so that no caller's text becomes
// markup or ends a quoted attribute.
std::string CallerHtml(std::string_view field);

// A byte that begins the display codes that BBS packages expand in the files they show, and
// the code page 437 look-alike that stands for it in the screens, which begins none.
struct DisplayCodeStand {
  char Byte;
  char Stand;
};
inline constexpr DisplayCodeStand kDisplayCodeStands[] = {
    {'|', '\xB3'},  // pipe colour and MCI codes (Mystic, Renegade, WWIV, ENiGMA): a vertical line
    {'@', '\xA6'},  // @-codes (Synchronet, PCBoard's macros), @X colours: a raised a
    {'%', '\xF6'},  // %-codes (ENiGMA): the division sign
};

// The first display code that `text` forms, or "": a pipe code ('|' and two digits or two
// capitals), an @-code ('@' up to the next '@', with no space between), a PCBoard colour ("@X"
// and two hex digits) or a %-code ('%' and two digits or two capitals).
std::string_view DisplayCodeIn(std::string_view text);

}  // namespace keldrix

#endif  // KELDRIX_HISTORY_CALLER_TEXT_H_
