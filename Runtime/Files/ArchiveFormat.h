#pragma once
// Byte layout of archives and the routines that read and write their header, blocks info
// and directory. Every integer is big-endian; a text is a C string. The current flavour
// "VeltoFS" is the only one written; "VeltoWeb", "VeltoRaw" and "VeltoArchive" are read
// into the same model. Archives are untrusted input: every count is checked against the
// bytes that remain before anything is allocated for it.
//
// Readers answer 0 on success, 1 when the bytes were not all there (a short read, or a
// count larger than what remains), -1 when the data is not of the expected flavour.

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Files/Compression.h"

class FileAccessor;

constexpr const char* kArchiveSignatureFS = "VeltoFS";
constexpr const char* kArchiveSignatureWeb = "VeltoWeb";
constexpr const char* kArchiveSignatureRaw = "VeltoRaw";
constexpr const char* kArchiveSignatureArchive = "VeltoArchive";
constexpr uint32_t kArchiveFormatVersion = 6;
constexpr uint32_t kLegacyArchiveFormatVersion = 5;
/// Largest uncompressed size of a block that is decompressed as a whole, and of a
/// compressed blocks info; larger ones are refused. Streamed blocks are decoded in windows
/// and have no such limit.
constexpr uint64_t kMaxArchiveBlockSize = 64u << 20;

enum ArchiveHeaderFlags : uint32_t {
  kArchiveCompressionTypeMask = 0x3F,
  kArchiveDirectoryInBlocksInfo = 0x40,
  kArchiveBlocksInfoAtEnd = 0x80,
  kArchiveWebCompatibleSignature = 0x100,
};

enum ArchiveBlockFlags : uint16_t {
  kArchiveBlockCompressionMask = 0x3F,
  kArchiveBlockStreamed = 0x40,
};

enum ArchiveNodeFlags : uint32_t {
  kArchiveNodeDirectory = 1,
  kArchiveNodeSerializedFile = 4,
};

struct ArchiveHeader {
  CoreString m_Signature;
  uint32_t m_FormatVersion;
  CoreString m_PlayerVersion;
  CoreString m_EngineVersion;
  uint64_t m_TotalSize;
  uint32_t m_BlocksInfoCompressedSize;
  uint32_t m_BlocksInfoSize;
  uint32_t m_Flags;
  /// Legacy flavours: where the data begins (the "VeltoWeb"/"VeltoRaw" header size field,
  /// the "VeltoArchive" data offset field).
  uint64_t m_LegacyDataOffset;

  ArchiveHeader() { InitDefault(); }
  /// "VeltoFS", format 6, the placeholder player version, this engine's version text.
  void InitDefault();
  /// Signature "VeltoWeb" and flag 0x100.
  void SetWebCompatible();

  bool IsVeltoFS() const { return m_Signature == kArchiveSignatureFS; }
  bool IsLegacyWeb() const { return m_Signature == kArchiveSignatureWeb; }
  bool IsLegacyRaw() const { return m_Signature == kArchiveSignatureRaw; }
  bool IsLegacyArchive() const { return m_Signature == kArchiveSignatureArchive; }
  int32_t GetBlocksInfoCompression() const { return int32_t(m_Flags & kArchiveCompressionTypeMask); }

  uint64_t GetHeaderSize() const;
  /// -1 when it cannot be computed (blocks info at the end of an archive of unknown size).
  int64_t GetBlocksInfoOffset() const;
  uint64_t GetDataOffset() const;
  /// Bytes that must be present before the header and blocks info can be parsed from a
  /// stream; 0 when not determined.
  uint64_t GetBlocksInfoEnd() const;
};

struct ArchiveBlock {
  uint32_t m_UncompressedSize;
  uint32_t m_CompressedSize;
  uint16_t m_Flags;

  int32_t GetCompression() const { return int32_t(m_Flags & kArchiveBlockCompressionMask); }
  bool IsStreamed() const { return (m_Flags & kArchiveBlockStreamed) != 0; }
};

struct ArchiveBlocksInfo {
  uint8_t m_Hash[16] = {};
  dynamic_array<ArchiveBlock> m_Blocks = dynamic_array<ArchiveBlock>(kMemFile);

  uint64_t GetSize() const { return 20 + 10 * uint64_t(m_Blocks.size()); }
};

struct ArchiveNode {
  uint64_t m_Offset = 0;
  uint64_t m_Size = 0;
  uint32_t m_Flags = 0;
  CoreString m_Path;
};

using ArchiveNodeList = dynamic_array<ArchiveNode>;

/// 4 + the sum of (21 + path length) over the nodes.
uint64_t GetArchiveDirectorySize(const ArchiveNodeList& nodes);
/// Node flags of a legacy directory entry: 4 for a path without extension or with the
/// extension "assets" or "sharedAssets", else 0.
uint32_t GetLegacyNodeFlags(const char* path);

bool ReadBigEndianUInt32(FileAccessor& file, uint32_t& value);
bool ReadBigEndianUInt64(FileAccessor& file, uint64_t& value);
bool ReadArchiveCString(FileAccessor& file, CoreString& text);
/// Reads a C string and answers whether it is one of the four signatures.
bool IsArchiveSignature(FileAccessor& file);

int ReadArchiveSignature(FileAccessor& file, ArchiveHeader& header);
int ReadVeltoFSHeader(FileAccessor& file, ArchiveHeader& header);
int ReadLegacyWebHeader(FileAccessor& file, ArchiveHeader& header, ArchiveBlocksInfo& blocksInfo);
/// "VeltoArchive": header, directory and blocks; "VeltoRaw": the web header, then the
/// directory at base position + header size.
int ReadLegacyArchiveHeader(FileAccessor& file, ArchiveHeader& header, ArchiveBlocksInfo& blocksInfo,
                            ArchiveNodeList& nodes, uint64_t basePosition = 0);
int ReadArchiveBlocksInfo(FileAccessor& file, ArchiveBlocksInfo& blocksInfo);
int ReadArchiveDirectory(FileAccessor& file, const ArchiveHeader& header, ArchiveNodeList& nodes);
int ReadLegacyArchiveDirectory(FileAccessor& file, ArchiveNodeList& nodes);

bool WriteArchiveCString(FileAccessor& file, const CoreString& text);
/// Every field in order; the padding byte of a web-compatible header is not written.
bool WriteArchiveHeader(FileAccessor& file, const ArchiveHeader& header);
bool WriteArchiveBlocksInfo(FileAccessor& file, const ArchiveBlocksInfo& blocksInfo);
bool WriteArchiveDirectory(FileAccessor& file, const ArchiveNodeList& nodes);
