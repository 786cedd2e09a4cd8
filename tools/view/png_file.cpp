/*
 * Converts between a screen of palette indices, PNG files and RGB bytes. WritePng packs the screen
 * into 4-bit palette rows, ReadPng expands a PNG file to 8-bit RGB, and ScreenToRgb gives a screen
 * that same layout in memory, so the two can be compared. A libpng failure in either file function
 * goes through OnPngError, which stores the message and jumps back to the setjmp, where the
 * structs are freed and the error text is built.
 */
#include "png_file.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "terminal_text.h"

namespace keldrix::view {

NoPictures PicturesUnavailable() { return {}; }

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

void OnPngError(png_structp png, png_const_charp message) {
  auto* error = static_cast<std::string*>(png_get_error_ptr(png));
  *error = message;
  // libpng does not allow an error handler to return; the message is copied before the jump
  // unwinds its calls.
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

}  // namespace

bool WritePng(const std::string& path, const Screen& screen, std::string& error) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) {
    error = "cannot write " + EscapedName(path) + ": " + std::strerror(errno);
    return false;
  }
  std::string png_error;
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &png_error, OnPngError, OnPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // Either allocation failing ends here; the destroy call accepts a null struct.
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    error = "out of memory for " + EscapedName(path);
    return false;
  }
  // Two pixels a byte. Made before the setjmp, so a jump back does not skip its destructor.
  std::vector<std::uint8_t> row((kScreenWidth + 1) / 2);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    error = "cannot write " + EscapedName(path) + ": " + png_error;
    return false;
  }
  png_init_io(png, file.get());
  png_set_compression_level(png, 9);
  png_set_IHDR(png, info, kScreenWidth, kScreenHeight, 4, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[16];
  for (int i = 0; i < 16; ++i) {
    palette[i] = {kEgaPalette[i][0], kEgaPalette[i][1], kEgaPalette[i][2]};
  }
  png_set_PLTE(png, info, palette, 16);
  png_write_info(png, info);
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; x += 2) {
      // The left pixel takes the high four bits: colours 1 and 14 give 0x1E. Both must be 0 to 15,
      // or the right one spills into the left.
      row[x / 2] = static_cast<std::uint8_t>(screen.At(x, y) << 4 | screen.At(x + 1, y));
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Buffered bytes may reach the disk only now, and FileCloser drops the result of fclose, so a
  // full disk has to be noticed here.
  if (std::fflush(file.get()) != 0 || std::ferror(file.get())) {
    error = "cannot write " + EscapedName(path) + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool ReadPng(const std::string& path, RgbImage& image, std::string& error) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  std::string png_error;
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, &png_error, OnPngError, OnPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    error = "out of memory for " + EscapedName(path);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    error = path + " is not a readable PNG: " + png_error;
    return false;
  }
  png_init_io(png, file.get());
  png_read_info(png, info);
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_strip_alpha(png);
  png_set_gray_to_rgb(png);
  // Brings `info` in line with the conversions asked for above; without it the row size below
  // would be that of the file's own format, not three bytes a pixel.
  png_read_update_info(png, info);
  image.Width = static_cast<int>(png_get_image_width(png, info));
  image.Height = static_cast<int>(png_get_image_height(png, info));
  const std::size_t stride = png_get_rowbytes(png, info);
  image.Rgb.assign(stride * image.Height, 0);
  std::vector<png_bytep> rows(image.Height);
  for (int y = 0; y < image.Height; ++y) rows[y] = image.Rgb.data() + y * stride;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

RgbImage ScreenToRgb(const Screen& screen) {
  RgbImage image;
  image.Width = kScreenWidth;
  image.Height = kScreenHeight;
  image.Rgb.reserve(kScreenWidth * kScreenHeight * 3);
  for (std::uint8_t colour : screen.Pixels) {
    // The mask keeps the index inside the 16 palette entries.
    for (int k = 0; k < 3; ++k) image.Rgb.push_back(kEgaPalette[colour & 15][k]);
  }
  return image;
}

}  // namespace keldrix::view
