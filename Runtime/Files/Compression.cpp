/*
 * Wraps the LZ4 library and liblzma behind the common compressor interfaces. Sizes passed by
 * pointer bring in the available bytes or capacity and carry back what was used. LZ4 works on
 * whole blocks; LZMA can also run as a stream, where CreateStreamContext comes first,
 * SetStreamOutputLimit may follow, and DecompressStream is then called repeatedly until the
 * context is reset or released. Both LZMA paths start their decoder through StartLzmaDecoder, and
 * liblzma takes its memory from the engine's allocator.
 */
#include "Runtime/Files/Compression.h"

#include <lz4.h>
#include <lzma.h>

#include <cstring>

#include "Runtime/Core/Memory/MemoryManager.h"

// --- LZ4 -----------------------------------------------------------------------------------------

uint64_t Lz4Compressor::GetMaxCompressedSize(uint64_t n) const {
  if (n > uint64_t(LZ4_MAX_INPUT_SIZE)) return 0;
  // The worst case, for data that does not compress: 1000 bytes give 1000 + 3 + 16 = 1019.
  return n + n / 255 + 16;
}

bool Lz4Compressor::Compress(const void* input, uint64_t inputSize, void* output, uint64_t* outputSize, uint32_t) {
  // The library takes int sizes, so larger values must be refused before the casts.
  if (inputSize >= 0x7FFFFFFF || *outputSize >= 0x7FFFFFFF) return false;
  int n = LZ4_compress_default(static_cast<const char*>(input), static_cast<char*>(output), int(inputSize),
                               int(*outputSize));
  *outputSize = n > 0 ? uint64_t(n) : 0;
  return n > 0;
}

bool Lz4Decompressor::Decompress(const void* input, uint64_t* inputSize, void* output, uint64_t* outputSize) {
  if (*inputSize > 0x7FFFFFFE || *outputSize > 0x7FFFFFFE) return false;
  int n = LZ4_decompress_safe(static_cast<const char*>(input), static_cast<char*>(output), int(*inputSize),
                              int(*outputSize));
  *outputSize = n > 0 ? uint64_t(n) : 0;
  // A block that decodes to zero bytes counts as a failure too, not just a negative error code.
  return n > 0;
}

// --- LZMA ----------------------------------------------------------------------------------------

namespace {

void* LzmaAlloc(void*, size_t count, size_t size) {
  // The product is checked for overflow first. A null result makes liblzma report a memory error,
  // which ends as a failed decode instead of a wrongly sized block.
  if (size != 0 && count > SIZE_MAX / size) return nullptr;
  return AllocateMemoryWithOptions(count * size, 16, kMemFile, kAllocateOptionReturnNullIfOutOfMemory, __FILE__,
                                   __LINE__);
}

void LzmaFree(void*, void* p) { FreeMemory(p, kMemFile); }

const lzma_allocator kLzmaAllocator = {&LzmaAlloc, &LzmaFree, nullptr};

// Sets up a raw LZMA1 decoder from the 5 property bytes, with the dictionary cut to
// `dictionaryLimit` (a dictionary larger than everything still to come is never used). A
// stream that held a decoder before keeps its memory (liblzma reuses a dictionary of the
// same size).
bool StartLzmaDecoder(lzma_stream& stream, const uint8_t* properties, uint64_t dictionaryLimit, bool reuse = false) {
  lzma_filter filters[2];
  filters[0].id = LZMA_FILTER_LZMA1;
  filters[0].options = nullptr;
  filters[1].id = LZMA_VLI_UNKNOWN;
  filters[1].options = nullptr;
  if (lzma_properties_decode(&filters[0], &kLzmaAllocator, properties, kLzmaPropertiesSize) != LZMA_OK) return false;
  lzma_options_lzma* options = static_cast<lzma_options_lzma*>(filters[0].options);
  // The limit is first raised to liblzma's minimum of 4096 bytes. For 1000 output bytes, a
  // declared dictionary of 8 MiB is therefore cut to 4096; one already within the limit keeps its
  // size.
  if (dictionaryLimit < LZMA_DICT_SIZE_MIN) dictionaryLimit = LZMA_DICT_SIZE_MIN;
  if (options->dict_size > dictionaryLimit) options->dict_size = uint32_t(dictionaryLimit);
  // Resetting the struct of a live decoder would lose its memory, so reuse skips this.
  if (!reuse) stream = LZMA_STREAM_INIT;
  stream.allocator = &kLzmaAllocator;
  lzma_ret ret = lzma_raw_decoder(&stream, filters);
  // lzma_properties_decode allocated the options through the same allocator, and they are needed
  // until the decoder is set up.
  LzmaFree(nullptr, options);
  return ret == LZMA_OK;
}

// State of one stream between calls. initialised means the property bytes of the current run were
// read; hasDecoder outlives a restart, so that the next start can reuse the memory and the release
// knows to free it.
struct LzmaStreamContext {
  lzma_stream stream;
  bool hasDecoder;  // the stream holds decoder memory (kept across restarts)
  bool initialised;
  bool finished;
  uint64_t dictionaryLimit;
};

}  // namespace

bool LzmaDecompressor::Decompress(const void* input, uint64_t* inputSize, void* output, uint64_t* outputSize) {
  if (*inputSize < kLzmaPropertiesSize) return false;
  const uint8_t* bytes = static_cast<const uint8_t*>(input);
  uint64_t limit = *outputSize < kMaxLzmaDictionarySize ? *outputSize : kMaxLzmaDictionarySize;
  lzma_stream stream;
  if (!StartLzmaDecoder(stream, bytes, limit)) return false;
  stream.next_in = bytes + kLzmaPropertiesSize;
  stream.avail_in = size_t(*inputSize - kLzmaPropertiesSize);
  stream.next_out = static_cast<uint8_t*>(output);
  stream.avail_out = size_t(*outputSize);
  lzma_ret ret = LZMA_OK;
  while (stream.avail_out > 0) {
    size_t inBefore = stream.avail_in, outBefore = stream.avail_out;
    ret = lzma_code(&stream, LZMA_RUN);
    if (ret != LZMA_OK) break;
    // A pass that moves neither input nor output cannot get further. Output space is still left
    // then, so the check below makes it a failure.
    if (stream.avail_in == inBefore && stream.avail_out == outBefore) break;
  }
  // A full output is enough even without an end marker. An early marker also succeeds, with
  // outputSize set below the capacity.
  bool ok = ret == LZMA_STREAM_END || (ret == LZMA_OK && stream.avail_out == 0);
  if (ok) {
    *inputSize = stream.total_in + kLzmaPropertiesSize;
    *outputSize = stream.total_out;
  }
  lzma_end(&stream);
  return ok;
}

bool LzmaDecompressor::CreateStreamContext(void** context) {
  LzmaStreamContext* c = static_cast<LzmaStreamContext*>(*context);
  if (!c) {
    c = NewWithLabel<LzmaStreamContext>(kMemFile);
    c->stream = LZMA_STREAM_INIT;
    c->hasDecoder = false;
    *context = c;
  }
  // A reset also restores the full dictionary limit, so SetStreamOutputLimit must be called again
  // for each run, before the first input.
  c->initialised = false;
  c->finished = false;
  c->dictionaryLimit = kMaxLzmaDictionarySize;
  return true;
}

void LzmaDecompressor::SetStreamOutputLimit(void* context, uint64_t size) {
  LzmaStreamContext* c = static_cast<LzmaStreamContext*>(context);
  if (c && !c->initialised) c->dictionaryLimit = size < kMaxLzmaDictionarySize ? size : kMaxLzmaDictionarySize;
}

void LzmaDecompressor::ReleaseStreamContext(void* context) {
  LzmaStreamContext* c = static_cast<LzmaStreamContext*>(context);
  if (!c) return;
  if (c->hasDecoder) lzma_end(&c->stream);
  DeleteWithLabel(c, kMemFile);
}

bool LzmaDecompressor::DecompressStream(void* context, const void* input, uint64_t* inputSize, void* output,
                                        uint64_t* outputSize, bool final) {
  LzmaStreamContext* c = static_cast<LzmaStreamContext*>(context);
  if (!c) return false;
  const uint8_t* in = static_cast<const uint8_t*>(input);
  uint64_t available = input ? *inputSize : 0;
  uint64_t consumed = 0;
  if (!c->initialised) {
    if (available < kLzmaPropertiesSize) return false;
    if (!StartLzmaDecoder(c->stream, in, c->dictionaryLimit, c->hasDecoder)) return false;
    c->hasDecoder = true;
    c->initialised = true;
    consumed = kLzmaPropertiesSize;
  }
  uint64_t produced = 0;
  uint8_t* out = static_cast<uint8_t*>(output);
  // Input or output may run out first, and consumed and produced tell the caller where to resume.
  // If 100 bytes come in and 60 are used when the output fills, the next call must start at byte
  // 60.
  while (!c->finished && produced < *outputSize) {
    c->stream.next_in = in ? in + consumed : nullptr;
    c->stream.avail_in = size_t(available - consumed);
    c->stream.next_out = out + produced;
    c->stream.avail_out = size_t(*outputSize - produced);
    size_t inBefore = c->stream.avail_in, outBefore = c->stream.avail_out;
    lzma_ret ret = lzma_code(&c->stream, LZMA_RUN);
    consumed += inBefore - c->stream.avail_in;
    produced += outBefore - c->stream.avail_out;
    if (ret == LZMA_STREAM_END) {
      c->finished = true;
      break;
    }
    // On failure the caller's sizes stay untouched, although the stream may have advanced.
    if (ret != LZMA_OK) return false;
    if (c->stream.avail_in == 0) break;  // needs more input
    if (c->stream.avail_in == inBefore && c->stream.avail_out == outBefore) break;
  }
  // The last input of the stream must fill the output or reach the end marker: a stream
  // that stops short there is cut off or damaged.
  if (final && !c->finished && produced < *outputSize && consumed >= available) return false;
  *inputSize = consumed;
  *outputSize = produced;
  return true;
}

// --- factories -----------------------------------------------------------------------------------

ICompressor* CreateCompressor(int32_t type, MemoryLabel label) {
  if (type == kArchiveCompressionLz4) return NewWithLabel<Lz4Compressor>(label);
  return nullptr;
}

IDecompressor* CreateDecompressor(int32_t type, MemoryLabel label) {
  switch (type) {
    case kArchiveCompressionLzma: return NewWithLabel<LzmaDecompressor>(label);
    case kArchiveCompressionLz4:
    case kArchiveCompressionLz4HC: return NewWithLabel<Lz4Decompressor>(label);
    default: return nullptr;
  }
}
