#pragma once
/* The PNG and JPEG library calls, in C: the libraries report errors by long jumps, so every
   jump scope lives here, with no C++ object inside it, and each call returns an error code. */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { kVeltoCodecOK = 0, kVeltoCodecError = 1, kVeltoCodecTooLarge = 2 };
/* Byte orders of decoded and encoded pixels. */
enum { kVeltoLayoutRGB = 0, kVeltoLayoutRGBA = 1, kVeltoLayoutARGB = 2, kVeltoLayoutBGRA = 3, kVeltoLayoutBGR = 4 };

typedef void (*VeltoCodecAppend)(void* user, const uint8_t* bytes, size_t count);
typedef void (*VeltoCodecWarning)(const char* message);

/* The image size from the header; sides above maxSide are refused (kVeltoCodecTooLarge). */
int VeltoPngReadSize(const uint8_t* data, size_t size, uint32_t maxSide, uint32_t* width, uint32_t* height,
                     VeltoCodecWarning warning);
/* Decodes an image of exactly width x height into rows of rowBytes (flip: first image row
   into the last memory row), as 8-bit samples in the layout. */
int VeltoPngDecode(const uint8_t* data, size_t size, uint32_t width, uint32_t height, int layout, uint8_t* pixels,
                   size_t rowBytes, int flip, VeltoCodecWarning warning);
/* RGB (hasAlpha 0) or RGBA rows, written from the last memory row to the first, zlib level 1. */
int VeltoPngEncode(const uint8_t* pixels, uint32_t width, uint32_t height, size_t rowBytes, int hasAlpha,
                   VeltoCodecAppend append, void* user);

int VeltoJpegReadSize(const uint8_t* data, size_t size, uint32_t maxSide, uint32_t* width, uint32_t* height);
int VeltoJpegDecode(const uint8_t* data, size_t size, uint32_t width, uint32_t height, int layout, uint8_t* pixels,
                    size_t rowBytes, int flip);
/* RGB rows, written from the last memory row to the first. */
int VeltoJpegEncode(const uint8_t* pixels, uint32_t width, uint32_t height, size_t rowBytes, int quality,
                    VeltoCodecAppend append, void* user);

#ifdef __cplusplus
}
#endif
