#pragma once
// Value types shared by every file-system handler: error codes, open modes, seek origins,
// modification times, enumeration records and their filter.

#include <cstddef>
#include <cstdint>

/// Longest path an entry holds, in characters; the text buffer has room for one more.
constexpr size_t kMaxFilePathLength = 1039;
constexpr size_t kFilePathBufferSize = kMaxFilePathLength + 1;

/// Why the last operation on an entry failed.
enum FileErrorCode : int32_t {
  kFileErrorNone = 0,
  kFileErrorNotFound = 1,
  kFileErrorAccessDenied = 9,
  kFileErrorCrossDevice = 10,
  kFileErrorFailed = 14,
  kFileErrorNotSupported = 15,
};

enum FileOpenMode : int32_t {
  kFileOpenRead = 0,
  kFileOpenWrite = 1,      // create or truncate
  kFileOpenReadWrite = 2,  // update an existing file, create it when missing
  kFileOpenAppend = 3,     // create when missing, position at the end
};

/// Seeking: from the start, from the current position, or from the end (the target is
/// the size plus the offset, so the offset is zero or negative). Unknown values act as
/// from the start.
enum SeekOrigin : int32_t {
  kSeekBegin = 1,
  kSeekCurrent = 2,
  kSeekEnd = 3,
};

/// Lock modes of FileSystemHandler::Lock (the advisory flock values).
enum FileLockMode : int32_t {
  kFileLockShared = 1,
  kFileLockExclusive = 2,
  kFileLockRelease = 8,
};

/// Enumeration filter bits; 0 keeps everything. The last two act only on records that the
/// first four keep.
enum EnumerationFilter : uint32_t {
  kEnumerateSkipHiddenFiles = 2,
  kEnumerateSkipHiddenDirectories = 4,
  kEnumerateSkipVisibleFiles = 8,
  kEnumerateSkipVisibleDirectories = 16,
  kEnumerateSkipDotCvsAndBackupNames = 32,  // ".x", "cvs" (any case), "x~"
  kEnumerateSkipTempFiles = 64,             // files ending ".tmp" (any case)
};

/// Modification time: bits 32-47 of the seconds since 1970 in the high field, a fraction
/// that is always 0 here, bits 0-31 in the low field. All zero means unknown.
struct FileTime {
  uint16_t m_High = 0;
  uint16_t m_Fraction = 0;
  uint32_t m_Low = 0;

  uint64_t GetSeconds() const { return (uint64_t(m_High) << 32) | m_Low; }
  bool IsZero() const { return m_High == 0 && m_Fraction == 0 && m_Low == 0; }
};

inline FileTime FileTimeFromSeconds(uint64_t seconds) {
  FileTime t;
  t.m_High = uint16_t(seconds >> 32);
  t.m_Low = uint32_t(seconds);
  return t;
}
inline FileTime ClearFileTime() { return FileTime(); }

/// One record of a folder listing.
struct FileEntryInfo {
  char m_Path[kFilePathBufferSize];
  FileTime m_ModificationTime;
  bool m_IsDirectory;
  bool m_IsSymbolicLink;
  bool m_IsHidden;
};

/// Whether a record with this file name survives the filter.
bool PassesEnumerationFilter(const char* fileName, bool isDirectory, uint32_t filter);
