#include "Platform/EGL/PNGWriter.h"

#include <png.h>

#include <cstdio>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Strings/FormatString.h"

namespace {

void OnPNGError(png_structp png, png_const_charp message) {
  ErrorString(FormatString("PNG capture: %s", message));
  png_longjmp(png, 1);
}

void OnPNGWarning(png_structp, png_const_charp) {}

// Kept apart from the caller's locals so that the longjmp of an error leaves nothing
// half-initialised behind.
bool WriteRows(FILE* file, int width, int height, const uint8_t* rows, int stride, bool flipRows) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPNGError, OnPNGWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  // Captures are read back by tests and tools, not shipped: zlib's fastest level writes a frame
  // several times faster than its default for a slightly larger file, the same pixels; so do
  // unfiltered rows, which spare trying each of the five row filters (most of a frame's writing
  // at that level) for files within a few percent of the chosen filters' size.
  png_set_compression_level(png, 1);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    int source = flipRows ? height - 1 - y : y;
    png_write_row(png, const_cast<png_bytep>(rows + static_cast<ptrdiff_t>(source) * stride));
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool WriteRGBA8PNG(const char* path, int width, int height, const uint8_t* rows, int stride, bool flipRows) {
  if (!path || !*path || !rows || width <= 0 || height <= 0 || stride < width * 4) {
    ErrorString("PNG capture: invalid image or path");
    return false;
  }
  FILE* file = std::fopen(path, "wb");
  if (!file) {
    ErrorString(FormatString("PNG capture: cannot open \"%s\" for writing", path));
    return false;
  }
  bool written = WriteRows(file, width, height, rows, stride, flipRows);
  if (std::fclose(file) != 0) written = false;
  if (!written) {
    std::remove(path);
    ErrorString(FormatString("PNG capture: writing \"%s\" failed", path));
  }
  return written;
}
