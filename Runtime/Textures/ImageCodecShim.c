/* PNG (libpng 1.6) and JPEG (libjpeg-turbo, libjpeg 6b interface) calls with their jump scopes. */

#include "Runtime/Textures/ImageCodecShim.h"

#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <jpeglib.h>
#include <png.h>

/* ---- PNG ----------------------------------------------------------------------------------- */

typedef struct {
  /* State of one read, kept on the stack of PngRun. libpng holds it both as its error pointer and
     as its I/O pointer, so the callbacks reach it without globals. */
  const uint8_t* data;
  size_t size;
  size_t position;
  VeltoCodecWarning warning;
} PngSource;

/* Feeds libpng from memory. position never passes size, so comparing the remaining bytes with
   count cannot wrap as position + count could. With size 100 and position 90, a request for 12
   finds 10 left and raises an error instead of copying a short block. */
static void PngRead(png_structp png, png_bytep destination, png_size_t count) {
  PngSource* source = (PngSource*)png_get_io_ptr(png);
  if (source->size - source->position < count) png_error(png, "Read Error");
  memcpy(destination, source->data + source->position, count);
  source->position += count;
}

static void PngWarning(png_structp png, png_const_charp message) {
  PngSource* source = (PngSource*)png_get_error_ptr(png);
  if (source && source->warning) source->warning(message);
}

/* libpng requires that an error handler does not return. The jump lands in the setjmp of PngRun or
   VeltoPngEncode, where the structs are released; the text is dropped, so callers learn of the
   failure by code alone. */
static void PngError(png_structp png, png_const_charp message) {
  (void)message;
  png_longjmp(png, 1);
}

/* Reads the header; with layout >= 0 also decodes into the rows. */
static int PngRun(const uint8_t* data, size_t size, uint32_t maxSide, uint32_t* width, uint32_t* height, int layout,
                  uint8_t* pixels, size_t rowBytes, int flip, VeltoCodecWarning warning) {
  PngSource source = {data, size, 0, warning};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, PngError, PngWarning);
  if (!png) return kVeltoCodecError;
  png_infop info = png_create_info_struct(png);
  /* Assigned after setjmp and read again after a jump, so it must be volatile; otherwise the
     cleanup could see a stale value and leak the table. While it is still NULL, png_free ignores
     it. */
  png_bytep* volatile rows = NULL;
  volatile int result = kVeltoCodecError;
  /* A missing info struct short-circuits before setjmp is armed. From here on, every png_error in
     this function or its callbacks resumes in this branch. */
  if (!info || setjmp(png_jmpbuf(png))) {
    png_free(png, (png_voidp)rows);
    png_destroy_read_struct(&png, info ? &info : NULL, NULL);
    return result;
  }
  /* Decoding refuses images above the budget before any row is allocated. */
  png_set_user_limits(png, maxSide, maxSide);
  /* Critical chunks keep the library's CRC handling; damaged ancillary ones are used. */
  png_set_crc_action(png, PNG_CRC_DEFAULT, PNG_CRC_QUIET_USE);
  png_set_read_fn(png, &source, PngRead);
  png_read_info(png, info);
  const uint32_t w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  /* For a size query width and height are outputs. For a decode they are the size the caller
     expects, and the caller's pixel memory is laid out for it. */
  if (layout < 0) {
    *width = w, *height = h;
    png_destroy_read_struct(&png, &info, NULL);
    return kVeltoCodecOK;
  }
  /* The data may differ from what the caller sized its buffer for, and a larger image would write
     outside it. png_error does not return here, so nothing below runs. */
  if (w != *width || h != *height) png_error(png, "size changed");
  const int colorType = png_get_color_type(png, info), bitDepth = png_get_bit_depth(png, info);
  /* A tRNS chunk counts as alpha because it is expanded into an alpha channel below. A filler is
     needed just for images with neither, where it supplies an opaque 0xFF. */
  const int hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS);
  switch (layout) {
    case kVeltoLayoutBGRA:
      png_set_bgr(png);
      if (!hasAlpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
      break;
    case kVeltoLayoutARGB:
      if (!hasAlpha) png_set_filler(png, 0xFF, PNG_FILLER_BEFORE);
      png_set_swap_alpha(png);
      break;
    case kVeltoLayoutRGBA:
      if (!hasAlpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
      break;
    default: png_error(png, "unsupported layout");
  }
  /* These transforms bring every source to 8-bit colour samples: 16-bit is cut to 8, samples of 1,
     2 or 4 bits get a byte each, and palette and gray become RGB. With alpha or filler added, a
     pixel takes four bytes in all three layouts. */
  png_set_strip_16(png);
  png_set_packing(png);
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  double gamma = 0;
  /* Correction applies just when libpng reports a file gamma; other images keep their sample
     values. */
  if (png_get_gAMA(png, info, &gamma)) png_set_gamma(png, 2.0, gamma);
  png_set_interlace_handling(png);
  /* Must follow all the transform calls, since it recomputes the row size they lead to. The check
     after it depends on that: 5 pixels in a four-byte layout need 20 bytes, so a rowBytes of 16 is
     refused before any row is written. */
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) > rowBytes) png_error(png, "row too long");
  rows = (png_bytep*)png_malloc(png, sizeof(png_bytep) * h);
  /* With flip and h = 4, image row 0 goes to memory row 3 and image row 3 to memory row 0. */
  for (uint32_t i = 0; i < h; ++i) rows[i] = pixels + rowBytes * (flip ? (h - 1 - i) : i);
  png_read_image(png, rows);
  png_read_end(png, NULL);
  png_free(png, (png_voidp)rows);
  png_destroy_read_struct(&png, &info, NULL);
  return kVeltoCodecOK;
}

int VeltoPngReadSize(const uint8_t* data, size_t size, uint32_t maxSide, uint32_t* width, uint32_t* height,
                     VeltoCodecWarning warning) {
  *width = *height = 0;
  /* The size test comes first because the signature check reads 8 bytes. */
  if (!data || size < 8 || png_sig_cmp(data, 0, 8) != 0) return kVeltoCodecError;
  /* A header above the limit is an error of the library: tell it from damage by reading
     without the limit. */
  uint32_t w = 0, h = 0;
  if (PngRun(data, size, maxSide, &w, &h, -1, NULL, 0, 0, warning) == kVeltoCodecOK) {
    *width = w, *height = h;
    return kVeltoCodecOK;
  }
  /* The limit is now the largest side PNG allows, so success here means that the caller's limit
     caused the first failure. No warning callback is passed, so the same warnings are not reported
     twice. */
  if (PngRun(data, size, 0x7FFFFFFF, &w, &h, -1, NULL, 0, 0, NULL) == kVeltoCodecOK) return kVeltoCodecTooLarge;
  return kVeltoCodecError;
}

int VeltoPngDecode(const uint8_t* data, size_t size, uint32_t width, uint32_t height, int layout, uint8_t* pixels,
                   size_t rowBytes, int flip, VeltoCodecWarning warning) {
  if (!data || !pixels) return kVeltoCodecError;
  uint32_t w = width, h = height;
  /* The larger expected side serves as the limit for both sides. For 64 x 32 a header of 128 x 32
     already fails in the library, while 48 x 32 gets through and fails the exact comparison in
     PngRun. */
  const uint32_t limit = width > height ? width : height;
  return PngRun(data, size, limit, &w, &h, layout, pixels, rowBytes, flip, warning);
}

typedef struct {
  VeltoCodecAppend append;
  void* user;
} PngSink;

/* Passes compressed bytes on as they are produced, so after a failed encode the receiver may
   already hold part of a file. */
static void PngWrite(png_structp png, png_bytep bytes, png_size_t count) {
  PngSink* sink = (PngSink*)png_get_io_ptr(png);
  sink->append(sink->user, bytes, count);
}
/* Nothing is buffered on this side. Supplying a function keeps libpng from using its default
   flush, which treats the I/O pointer as a FILE. */
static void PngFlush(png_structp png) { (void)png; }

int VeltoPngEncode(const uint8_t* pixels, uint32_t width, uint32_t height, size_t rowBytes, int hasAlpha,
                   VeltoCodecAppend append, void* user) {
  if (!pixels || width == 0 || height == 0 || !append) return kVeltoCodecError;
  PngSink sink = {append, user};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, PngError, NULL);
  if (!png) return kVeltoCodecError;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : NULL);
    return kVeltoCodecError;
  }
  png_set_write_fn(png, &sink, PngWrite, PngFlush);
  png_set_compression_level(png, 1);
  png_set_IHDR(png, info, width, height, 8, hasAlpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  /* With height 3 the memory rows go out as 2, 1, 0, which undoes the flip of a flipped decode. */
  for (uint32_t i = 0; i < height; ++i) png_write_row(png, (png_const_bytep)(pixels + rowBytes * (height - 1 - i)));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return kVeltoCodecOK;
}

/* ---- JPEG ---------------------------------------------------------------------------------- */

typedef struct {
  /* Must stay the first member: the library keeps a pointer to the manager, and JpegErrorExit
     casts it back to the whole struct to find the jump target. */
  struct jpeg_error_mgr manager;
  jmp_buf jump;
} JpegError;

/* libjpeg requires that this does not return. The message goes out through the standard manager's
   output function before the jump to the setjmp of the running call. */
static void JpegErrorExit(j_common_ptr info) {
  JpegError* error = (JpegError*)info->err;
  (*info->err->output_message)(info);
  longjmp(error->jump, 1);
}

/* Static because the library keeps reading through the pointer after JpegFill has returned. */
static const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

static void JpegInitSource(j_decompress_ptr info) { (void)info; }
/* The whole input is in memory: once it is used up, an end-of-image marker follows. */
static boolean JpegFill(j_decompress_ptr info) {
  /* Returning TRUE with a marker lets a truncated image run to its end instead of suspending the
     decoder, so the scanline loop in JpegRun still finishes. */
  info->src->next_input_byte = kEndOfImage;
  info->src->bytes_in_buffer = 2;
  return TRUE;
}
/* A skip may pass the end of the input and then consumes made-up markers. With 10 bytes left and a
   skip of 15, the count falls to 5, 3 and 1 over three refills, and one byte of the last marker
   remains. */
static void JpegSkip(j_decompress_ptr info, long count) {
  if (count <= 0) return;
  while ((size_t)count > info->src->bytes_in_buffer) {
    count -= (long)info->src->bytes_in_buffer;
    JpegFill(info);
  }
  info->src->next_input_byte += count;
  info->src->bytes_in_buffer -= (size_t)count;
}
static void JpegTermSource(j_decompress_ptr info) { (void)info; }

static int JpegRun(const uint8_t* data, size_t size, uint32_t maxSide, uint32_t* width, uint32_t* height, int layout,
                   uint8_t* pixels, size_t rowBytes, int flip) {
  struct jpeg_decompress_struct info;
  JpegError error;
  struct jpeg_source_mgr source;
  /* Zeroed before setjmp so that jpeg_destroy_decompress finds a null memory manager, and does
     nothing, if creation itself fails. */
  memset(&info, 0, sizeof(info));
  memset(&error, 0, sizeof(error));
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = JpegErrorExit;
  volatile int result = kVeltoCodecError;
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    return result;
  }
  jpeg_create_decompress(&info);
  source.next_input_byte = data;
  source.bytes_in_buffer = size;
  source.init_source = JpegInitSource;
  source.fill_input_buffer = JpegFill;
  source.skip_input_data = JpegSkip;
  source.resync_to_restart = jpeg_resync_to_restart;
  source.term_source = JpegTermSource;
  info.src = &source;
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || info.image_height == 0) {
    jpeg_destroy_decompress(&info);
    return kVeltoCodecError;
  }
  /* Compared here rather than by the library, so one pass can tell a too large image from a
     damaged one, unlike the PNG path. */
  if (info.image_width > maxSide || info.image_height > maxSide) {
    jpeg_destroy_decompress(&info);
    return kVeltoCodecTooLarge;
  }
  if (layout < 0) {
    *width = info.image_width, *height = info.image_height;
    jpeg_destroy_decompress(&info);
    return kVeltoCodecOK;
  }
  if (info.image_width != *width || info.image_height != *height) {
    jpeg_destroy_decompress(&info);
    return kVeltoCodecError;
  }
  /* The output colour space has to be chosen after the header is read, which sets a default, and
     before decompression starts. The JCS_EXT values are libjpeg-turbo extensions; those with alpha
     yield opaque pixels. */
  switch (layout) {
    case kVeltoLayoutRGB: info.out_color_space = JCS_RGB; break;
    case kVeltoLayoutRGBA: info.out_color_space = JCS_EXT_RGBA; break;
    case kVeltoLayoutARGB: info.out_color_space = JCS_EXT_ARGB; break;
    case kVeltoLayoutBGR: info.out_color_space = JCS_EXT_BGR; break;
    case kVeltoLayoutBGRA: info.out_color_space = JCS_EXT_BGRA; break;
    default: jpeg_destroy_decompress(&info); return kVeltoCodecError;
  }
  jpeg_start_decompress(&info);
  /* output_components is known once decompression has started: 10 pixels take 30 bytes as RGB and
     40 with alpha. */
  if ((size_t)info.output_width * (size_t)info.output_components > rowBytes) {
    jpeg_destroy_decompress(&info);
    return kVeltoCodecError;
  }
  /* jpeg_read_scanlines advances output_scanline, which ends the loop. The line number is taken
     before the call to pick the target row. */
  while (info.output_scanline < info.output_height) {
    const uint32_t line = info.output_scanline;
    JSAMPROW row = pixels + rowBytes * (flip ? (info.output_height - 1 - line) : line);
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return kVeltoCodecOK;
}

int VeltoJpegReadSize(const uint8_t* data, size_t size, uint32_t maxSide, uint32_t* width, uint32_t* height) {
  *width = *height = 0;
  if (!data || size < 2 || data[0] != 0xFF) return kVeltoCodecError;
  uint32_t w = 0, h = 0;
  const int result = JpegRun(data, size, maxSide, &w, &h, -1, NULL, 0, 0);
  /* The outputs stay zero unless the header was read and is within the limit. */
  if (result == kVeltoCodecOK) *width = w, *height = h;
  return result;
}

int VeltoJpegDecode(const uint8_t* data, size_t size, uint32_t width, uint32_t height, int layout, uint8_t* pixels,
                    size_t rowBytes, int flip) {
  if (!data || !pixels) return kVeltoCodecError;
  uint32_t w = width, h = height;
  const uint32_t limit = width > height ? width : height;
  return JpegRun(data, size, limit, &w, &h, layout, pixels, rowBytes, flip);
}

typedef struct {
  /* First member, so that the dest pointer of the library can be cast back to the sink in the
     callbacks. */
  struct jpeg_destination_mgr manager;
  JOCTET* buffer;
  VeltoCodecAppend append;
  void* user;
} JpegSink;

enum { kJpegOutputBufferSize = 65535 };

static void JpegInitDestination(j_compress_ptr info) {
  JpegSink* sink = (JpegSink*)info->dest;
  sink->manager.next_output_byte = sink->buffer;
  sink->manager.free_in_buffer = kJpegOutputBufferSize;
}
/* Called when the buffer is full. libjpeg expects the whole buffer to be written here whatever
   free_in_buffer says, and both fields to be reset. */
static boolean JpegEmpty(j_compress_ptr info) {
  JpegSink* sink = (JpegSink*)info->dest;
  sink->append(sink->user, sink->buffer, kJpegOutputBufferSize);
  sink->manager.next_output_byte = sink->buffer;
  sink->manager.free_in_buffer = kJpegOutputBufferSize;
  return TRUE;
}
/* Runs from jpeg_finish_compress and sends the unfilled rest: with 65000 bytes free, 535 are
   appended. A failed encode skips it. */
static void JpegTermDestination(j_compress_ptr info) {
  JpegSink* sink = (JpegSink*)info->dest;
  const size_t used = kJpegOutputBufferSize - sink->manager.free_in_buffer;
  if (used) sink->append(sink->user, sink->buffer, used);
}

int VeltoJpegEncode(const uint8_t* pixels, uint32_t width, uint32_t height, size_t rowBytes, int quality,
                    VeltoCodecAppend append, void* user) {
  if (!pixels || width == 0 || height == 0 || !append) return kVeltoCodecError;
  struct jpeg_compress_struct info;
  JpegError error;
  memset(&info, 0, sizeof(info));
  memset(&error, 0, sizeof(error));
  JpegSink sink;
  memset(&sink, 0, sizeof(sink));
  /* Allocated before setjmp and not reassigned afterwards, so the error branch can rely on the
     pointer and free it. */
  sink.buffer = (JOCTET*)malloc(kJpegOutputBufferSize);
  if (!sink.buffer) return kVeltoCodecError;
  sink.append = append, sink.user = user;
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = JpegErrorExit;
  if (setjmp(error.jump)) {
    jpeg_destroy_compress(&info);
    free(sink.buffer);
    return kVeltoCodecError;
  }
  jpeg_create_compress(&info);
  sink.manager.init_destination = JpegInitDestination;
  sink.manager.empty_output_buffer = JpegEmpty;
  sink.manager.term_destination = JpegTermDestination;
  info.dest = &sink.manager;
  info.image_width = width;
  info.image_height = height;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  /* Derives its settings from in_color_space, so the input description must be set first; it also
     resets the quality, which therefore follows. */
  jpeg_set_defaults(&info);
  /* FALSE leaves quantization values above 255 unclamped, so very low qualities may go beyond
     baseline JPEG. */
  jpeg_set_quality(&info, quality, FALSE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    /* next_scanline counts up as rows are accepted, so the memory row counts down: for height 3 it
       is 2, 1, 0. */
    JSAMPROW row = (JSAMPROW)(pixels + rowBytes * (height - 1 - info.next_scanline));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  free(sink.buffer);
  return kVeltoCodecOK;
}
