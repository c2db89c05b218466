#pragma once
// An open file object independent of any handler: memory files and archive files are of
// this kind. Used by one thread at a time.

#include <cstdint>

#include "Runtime/Files/FileTypes.h"

class IFile {
 public:
  IFile() = default;
  IFile(const IFile&) = delete;
  IFile& operator=(const IFile&) = delete;
  virtual ~IFile() = default;

  virtual bool IsOpen() = 0;
  virtual bool Close() = 0;
  virtual bool ReadAt(uint64_t offset, uint64_t size, void* buffer, uint64_t* count) = 0;
  virtual bool Read(uint64_t size, void* buffer, uint64_t* count) = 0;
  virtual bool WriteAt(uint64_t offset, uint64_t size, const void* buffer, uint64_t* count) = 0;
  virtual bool Write(uint64_t size, const void* buffer, uint64_t* count) = 0;
  /// The target must lie within [0, size]; from the end it is size + offset.
  virtual bool Seek(int64_t offset, SeekOrigin origin) = 0;
  virtual uint64_t Position() = 0;
  virtual bool SetLength(uint64_t size) = 0;
  virtual uint64_t Size() = 0;
  virtual bool IsReady() { return true; }
};

/// The target position of a seek in a file of the given size that cannot be positioned
/// past its end; false when it falls outside [0, size].
inline bool ComputeSeekTarget(uint64_t position, uint64_t size, int64_t offset, SeekOrigin origin, uint64_t& target) {
  int64_t base = origin == kSeekEnd ? int64_t(size) : origin == kSeekCurrent ? int64_t(position) : 0;
  if ((offset > 0 && base > INT64_MAX - offset) || (offset < 0 && (offset == INT64_MIN || base < -offset)))
    return false;
  int64_t result = base + offset;
  if (result < 0 || uint64_t(result) > size) return false;
  target = uint64_t(result);
  return true;
}
