#pragma once
// Block compressors and decompressors by compression type. An LZ4 block is the LZ4 block
// format; an LZMA block is the 5 LZMA property bytes followed by the raw LZMA stream.
// Whole-buffer operations keep no state, so one object may serve several threads; a
// stream context belongs to one stream and one thread at a time.

#include <cstdint>

#include "Runtime/Core/Memory/MemoryLabel.h"

enum ArchiveCompressionType : int32_t {
  kArchiveCompressionNone = 0,
  kArchiveCompressionLzma = 1,
  kArchiveCompressionLz4 = 2,
  kArchiveCompressionLz4HC = 3,  // same block format as LZ4, decoded by the LZ4 decoder
  kArchiveCompressionCount = 4,
};

/// Bytes an LZMA block or stream starts with: its properties.
constexpr uint32_t kLzmaPropertiesSize = 5;

/// Largest dictionary an LZMA stream may make the decoder allocate; larger ones are cut to
/// it (a stream that really reaches further back then fails to decode).
constexpr uint32_t kMaxLzmaDictionarySize = 64u << 20;

class ICompressor {
 public:
  virtual ~ICompressor() = default;
  virtual int32_t GetCompressionType() const = 0;
  /// Largest output one call can produce for the input size; 0 when the input is too large.
  virtual uint64_t GetMaxCompressedSize(uint64_t inputSize) const = 0;
  /// outputSize: capacity in, bytes written out.
  virtual bool Compress(const void* input, uint64_t inputSize, void* output, uint64_t* outputSize, uint32_t level) = 0;
  virtual bool CreateStreamContext(void** context, uint32_t level) = 0;
  virtual void ReleaseStreamContext(void* context) = 0;
  virtual bool CompressStream(void* context, const void* input, uint64_t* inputSize, void* output, uint64_t* outputSize,
                              bool final) = 0;
};

class IDecompressor {
 public:
  virtual ~IDecompressor() = default;
  virtual int32_t GetCompressionType() const = 0;
  /// inputSize: bytes given in, consumed out; outputSize: capacity in, produced out.
  virtual bool Decompress(const void* input, uint64_t* inputSize, void* output, uint64_t* outputSize) = 0;
  /// Makes a new context, or resets an existing one to the start of a stream.
  virtual bool CreateStreamContext(void** context) = 0;
  virtual void ReleaseStreamContext(void* context) = 0;
  virtual bool DecompressStream(void* context, const void* input, uint64_t* inputSize, void* output,
                                uint64_t* outputSize, bool final) = 0;
  /// Tells a fresh stream how many bytes it will produce at most, so that it never keeps
  /// more history than that (nothing for decoders without history).
  virtual void SetStreamOutputLimit(void*, uint64_t) {}
};

class Lz4Compressor : public ICompressor {
 public:
  int32_t GetCompressionType() const override { return kArchiveCompressionLz4; }
  uint64_t GetMaxCompressedSize(uint64_t inputSize) const override;
  /// One LZ4 block with the library's default compression; the level is ignored. False
  /// (output size 0) when the output does not fit.
  bool Compress(const void* input, uint64_t inputSize, void* output, uint64_t* outputSize, uint32_t level) override;
  bool CreateStreamContext(void**, uint32_t) override { return false; }
  void ReleaseStreamContext(void*) override {}
  bool CompressStream(void*, const void*, uint64_t*, void*, uint64_t*, bool) override { return false; }
};

class Lz4Decompressor : public IDecompressor {
 public:
  int32_t GetCompressionType() const override { return kArchiveCompressionLz4; }
  /// Bounds-checked decoding of one block; the input size is the exact block size.
  bool Decompress(const void* input, uint64_t* inputSize, void* output, uint64_t* outputSize) override;
  bool CreateStreamContext(void**) override { return false; }
  void ReleaseStreamContext(void*) override {}
  bool DecompressStream(void*, const void*, uint64_t*, void*, uint64_t*, bool) override { return false; }
};

class LzmaDecompressor : public IDecompressor {
 public:
  int32_t GetCompressionType() const override { return kArchiveCompressionLzma; }
  /// Decodes until the output is full or the stream's end marker; running out of input
  /// first is a failure. The caller checks the produced size.
  bool Decompress(const void* input, uint64_t* inputSize, void* output, uint64_t* outputSize) override;
  bool CreateStreamContext(void** context) override;
  void ReleaseStreamContext(void* context) override;
  /// The first call must bring the 5 property bytes (fewer: false, and the stream stays
  /// unstarted); they count as consumed. With `final` (no input follows this call's) the
  /// call fails unless it fills the output or reaches the stream's end marker.
  bool DecompressStream(void* context, const void* input, uint64_t* inputSize, void* output, uint64_t* outputSize,
                        bool final) override;
  void SetStreamOutputLimit(void* context, uint64_t size) override;
};

/// Type 2 gives an LZ4 compressor; every other type none. Destroy with DeleteWithLabel
/// and the same label.
ICompressor* CreateCompressor(int32_t type, MemoryLabel label);
/// Type 1 gives the LZMA decoder, types 2 and 3 the LZ4 decoder; every other type none.
IDecompressor* CreateDecompressor(int32_t type, MemoryLabel label);
