#pragma once
// Block sources and sinks behind the buffered stream cursors: they hand out fixed-size blocks
// of bytes by block index, so a cursor copies to or from memory and only calls out at block
// boundaries.

#include <cstdint>

#include "Runtime/Core/Strings/CoreString.h"

class CacheReaderBase {
 public:
  virtual ~CacheReaderBase();
  /// Copies `size` bytes at an absolute position, bypassing the cursor.
  virtual void DirectRead(void* destination, uint64_t position, uint64_t size) = 0;
  /// Makes block `index` readable as [start, end); the last block may be short. A block past
  /// the data may come back empty (start == end) or null.
  virtual void LockCacheBlock(int64_t index, uint8_t** start, uint8_t** end) = 0;
  virtual void UnlockCacheBlock(int64_t index) = 0;
  /// Block size in bytes (a multiple of 4).
  virtual uint64_t GetCacheSize() const = 0;
  /// Names the source in messages.
  virtual CoreString GetPathName() const = 0;
  virtual uint64_t GetFileLength() const = 0;
  /// Contiguous data, or null; the base logs that it does not support it.
  virtual void* GetAddressOfMemory();
};

class CacheWriterBase {
 public:
  virtual ~CacheWriterBase();
  /// Called once at the end with the total number of bytes written.
  virtual bool CompleteWriting(uint64_t size) = 0;
  /// A yes/no query that no writer of this system answers with yes.
  virtual bool IsExternalStorage() const { return false; }
  /// Makes block `index` writable as [start, end), growing the sink as needed.
  virtual void LockCacheBlock(int64_t index, uint8_t** start, uint8_t** end) = 0;
  virtual void UnlockCacheBlock(int64_t index) = 0;
  virtual uint64_t GetCacheSize() const = 0;
  virtual CoreString GetPathName() const = 0;
  virtual uint64_t GetFileLength() const = 0;
  /// The base logs that it does not support it and answers null.
  virtual void* GetAddressOfMemory();
};
