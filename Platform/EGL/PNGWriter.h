#pragma once
// Writes 8-bit RGBA pixels as a PNG file (frame captures): zlib's fastest level and unfiltered
// rows (bench/PNGWriterBench.cpp measures a frame's writing against libpng's simplified API).

#include <cstdint>

/// `rows` holds `height` rows of `width` RGBA pixels, `stride` bytes apart; with flipRows the
/// last row is written first (GL read-backs start at the bottom). False, with one logged
/// error, when the arguments are unusable or the file cannot be written.
bool WriteRGBA8PNG(const char* path, int width, int height, const uint8_t* rows, int stride, bool flipRows);
