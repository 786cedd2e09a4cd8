# Makes the font tables that keldrix-view embeds, at build time, from two files of Debian
# packages on the build machine:
#   cmake -DBITMAP_FONT=fontdata.inc -DSTROKE_FONT=rowmant.jhf -DOUTPUT=font_tables.inc -P ...
# BITMAP_FONT is the graph unit's source of the 8 by 8 BGI default font (fpc-source), an array of
# 256 glyphs of 8 rows written as %01111110, taken with one row changed (below); STROKE_FONT a
# Hershey font in .jhf form (hershey-fonts-data), embedded as its text.

file(READ ${BITMAP_FONT} pascal)
string(FIND "${pascal}" "DefaultFontData" start)
if(start LESS 0)
  message(FATAL_ERROR "${BITMAP_FONT} holds no DefaultFontData")
endif()
string(SUBSTRING "${pascal}" ${start} -1 pascal)
string(FIND "${pascal}" ");" end)
string(SUBSTRING "${pascal}" 0 ${end} pascal)
string(REGEX MATCHALL "%[01][01][01][01][01][01][01][01]" rows "${pascal}")
list(LENGTH rows count)
if(NOT count EQUAL 2048)
  message(FATAL_ERROR "${BITMAP_FONT}: ${count} rows of DefaultFontData, not 256 glyphs of 8")
endif()
# One glyph is corrected: the terminals' "!" (code 33) has its fourth row as narrow as its fifth,
# where the graph unit's is as wide as the three above it. Every other glyph is theirs already.
set(exclamation_row 267)  # 33 * 8 + 3
list(GET rows ${exclamation_row} row)
if(NOT row STREQUAL "%01111000")
  message(FATAL_ERROR "${BITMAP_FONT}: the fourth row of \"!\" is ${row}, not %01111000")
endif()
list(REMOVE_AT rows ${exclamation_row})
list(INSERT rows ${exclamation_row} "%00110000")

set(out "// Made by make_font_tables.cmake from ${BITMAP_FONT} (\"!\" corrected) and ${STROKE_FONT}.\n")
string(APPEND out "// The 8 by 8 font, 256 glyphs by code page 437, a row a byte, its top bit left.\n")
string(APPEND out "constexpr std::uint8_t kBitmapFontRows[256][8] = {\n")
set(glyph 0)
while(glyph LESS 256)
  math(EXPR first "${glyph} * 8")
  math(EXPR last "${first} + 7")
  set(line "    {")
  foreach(i RANGE ${first} ${last})
    list(GET rows ${i} row)
    string(REPLACE "%" "0b" row "${row}")
    string(APPEND line "${row}")
    if(NOT i EQUAL last)
      string(APPEND line ", ")
    endif()
  endforeach()
  string(APPEND out "${line}},  // ${glyph}\n")
  math(EXPR glyph "${glyph} + 1")
endwhile()
string(APPEND out "};\n\n")

file(READ ${STROKE_FONT} jhf)
string(FIND "${jhf}" ")jhf\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${STROKE_FONT} cannot be embedded as a raw string")
endif()
string(APPEND out "// The triplex stroke font: a Hershey font's .jhf text.\n")
string(APPEND out "constexpr const char kTriplexJhf[] = R\"jhf(${jhf})jhf\";\n")
file(WRITE ${OUTPUT}.new "${out}")
file(RENAME ${OUTPUT}.new ${OUTPUT})
