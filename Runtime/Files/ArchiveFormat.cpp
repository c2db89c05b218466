#include "Runtime/Files/ArchiveFormat.h"

#include <cstring>

#include "Runtime/Files/FileEntry.h"

namespace {

constexpr const char* kPlayerVersionPlaceholder = "5.x.x";
constexpr const char* kEngineVersionText = "1.0.0f1";

uint64_t Remaining(FileAccessor& file) {
  uint64_t size = file.Size(), position = file.Position();
  return position < size ? size - position : 0;
}

bool ReadBytes(FileAccessor& file, void* buffer, uint64_t size) {
  uint64_t count = 0;
  return size == 0 || (file.Read(size, buffer, &count) && count == size);
}

bool Skip(FileAccessor& file, uint64_t size) {
  uint8_t buffer[16];
  while (size > 0) {
    uint64_t n = size < sizeof buffer ? size : sizeof buffer;
    if (!ReadBytes(file, buffer, n)) return false;
    size -= n;
  }
  return true;
}

bool WriteBytes(FileAccessor& file, const void* buffer, uint64_t size) {
  uint64_t count = 0;
  return size == 0 || (file.Write(size, buffer, &count) && count == size);
}

bool WriteBigEndianUInt32(FileAccessor& file, uint32_t value) {
  uint8_t b[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
  return WriteBytes(file, b, 4);
}

bool WriteBigEndianUInt16(FileAccessor& file, uint16_t value) {
  uint8_t b[2] = {uint8_t(value >> 8), uint8_t(value)};
  return WriteBytes(file, b, 2);
}

bool WriteBigEndianUInt64(FileAccessor& file, uint64_t value) {
  return WriteBigEndianUInt32(file, uint32_t(value >> 32)) && WriteBigEndianUInt32(file, uint32_t(value));
}

bool ReadBigEndianUInt16(FileAccessor& file, uint16_t& value) {
  uint8_t b[2];
  if (!ReadBytes(file, b, 2)) return false;
  value = uint16_t((b[0] << 8) | b[1]);
  return true;
}

// Reads `count` fixed records of `recordSize` bytes or more: refuses a count that the
// remaining bytes cannot hold.
bool CountFits(FileAccessor& file, uint64_t count, uint64_t recordSize) {
  return count <= Remaining(file) / recordSize;
}

int ReadNodes(FileAccessor& file, ArchiveNodeList& nodes) {
  uint32_t count;
  if (!ReadBigEndianUInt32(file, count)) return 1;
  if (!CountFits(file, count, 21)) return 1;
  ArchiveNodeList read(kMemFile);
  read.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    ArchiveNode node;
    if (!ReadBigEndianUInt64(file, node.m_Offset) || !ReadBigEndianUInt64(file, node.m_Size) ||
        !ReadBigEndianUInt32(file, node.m_Flags) || !ReadArchiveCString(file, node.m_Path))
      return 1;
    read.push_back(std::move(node));
  }
  nodes.swap(read);
  return 0;
}

}  // namespace

void ArchiveHeader::InitDefault() {
  m_Signature = kArchiveSignatureFS;
  m_FormatVersion = kArchiveFormatVersion;
  m_PlayerVersion = kPlayerVersionPlaceholder;
  m_EngineVersion = kEngineVersionText;
  m_TotalSize = 0;
  m_BlocksInfoCompressedSize = 0;
  m_BlocksInfoSize = 0;
  m_Flags = 0;
  m_LegacyDataOffset = 0;
}

void ArchiveHeader::SetWebCompatible() {
  m_Signature = kArchiveSignatureWeb;
  m_Flags |= kArchiveWebCompatibleSignature;
}

uint64_t ArchiveHeader::GetHeaderSize() const {
  uint64_t versions = m_PlayerVersion.size() + m_EngineVersion.size();
  if (m_Flags & kArchiveWebCompatibleSignature) return 36 + versions;
  return 27 + m_Signature.size() + versions;
}

int64_t ArchiveHeader::GetBlocksInfoOffset() const {
  if (!(m_Flags & kArchiveBlocksInfoAtEnd)) return int64_t(GetHeaderSize());
  if (m_TotalSize == 0 || m_BlocksInfoCompressedSize > m_TotalSize) return -1;
  return int64_t(m_TotalSize - m_BlocksInfoCompressedSize);
}

uint64_t ArchiveHeader::GetDataOffset() const {
  if (IsLegacyWeb() || IsLegacyRaw() || IsLegacyArchive()) return m_LegacyDataOffset;
  if (m_Flags & kArchiveBlocksInfoAtEnd) return GetHeaderSize();
  return GetHeaderSize() + m_BlocksInfoCompressedSize;
}

uint64_t ArchiveHeader::GetBlocksInfoEnd() const {
  if (IsLegacyWeb() || IsLegacyRaw()) return m_LegacyDataOffset;
  if (m_Flags & kArchiveBlocksInfoAtEnd) return m_TotalSize;
  return GetHeaderSize() + m_BlocksInfoCompressedSize;
}

uint64_t GetArchiveDirectorySize(const ArchiveNodeList& nodes) {
  uint64_t size = 4;
  for (const ArchiveNode& node : nodes) size += 21 + node.m_Path.size();
  return size;
}

uint32_t GetLegacyNodeFlags(const char* path) {
  const char* slash = strrchr(path, '/');
  const char* name = slash ? slash + 1 : path;
  const char* dot = strrchr(name, '.');
  if (!dot) return kArchiveNodeSerializedFile;
  const char* extension = dot + 1;
  if (strcmp(extension, "assets") == 0 || strcmp(extension, "sharedAssets") == 0) return kArchiveNodeSerializedFile;
  return 0;
}

bool ReadBigEndianUInt32(FileAccessor& file, uint32_t& value) {
  uint8_t b[4];
  if (!ReadBytes(file, b, 4)) return false;
  value = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
  return true;
}

bool ReadBigEndianUInt64(FileAccessor& file, uint64_t& value) {
  uint32_t high, low;
  if (!ReadBigEndianUInt32(file, high) || !ReadBigEndianUInt32(file, low)) return false;
  value = (uint64_t(high) << 32) | low;
  return true;
}

bool ReadArchiveCString(FileAccessor& file, CoreString& text) {
  text.clear();
  for (;;) {
    char c;
    if (!ReadBytes(file, &c, 1)) return false;
    if (c == '\0') return true;
    text.push_back(c);
  }
}

bool IsArchiveSignature(FileAccessor& file) {
  CoreString signature;
  if (!ReadArchiveCString(file, signature)) return false;
  return signature == kArchiveSignatureFS || signature == kArchiveSignatureWeb || signature == kArchiveSignatureRaw ||
         signature == kArchiveSignatureArchive;
}

int ReadArchiveSignature(FileAccessor& file, ArchiveHeader& header) {
  CoreString signature;
  if (!ReadArchiveCString(file, signature)) return -1;
  if (signature == kArchiveSignatureFS) {
    header.m_Signature = signature;
    return 0;
  }
  if (signature == kArchiveSignatureArchive || signature == kArchiveSignatureRaw) {
    header.m_Signature = signature;
    header.m_Flags = (header.m_Flags & ~0x7Fu) | kArchiveDirectoryInBlocksInfo;
    return 0;
  }
  if (signature == kArchiveSignatureWeb) {
    header.m_Signature = signature;
    uint64_t position = file.Position();
    uint32_t version;
    if (ReadBigEndianUInt32(file, version) && version == kArchiveFormatVersion) {
      header.m_Signature = kArchiveSignatureFS;
      header.m_Flags |= kArchiveWebCompatibleSignature;
    }
    if (!file.Seek(int64_t(position), kSeekBegin)) return 1;
    header.m_Flags &= ~0x7Fu;
    return 0;
  }
  return -1;
}

int ReadVeltoFSHeader(FileAccessor& file, ArchiveHeader& header) {
  if (!ReadBigEndianUInt32(file, header.m_FormatVersion)) return 1;
  if (header.m_FormatVersion > kArchiveFormatVersion) return -1;
  if (!ReadArchiveCString(file, header.m_PlayerVersion) || !ReadArchiveCString(file, header.m_EngineVersion) ||
      !ReadBigEndianUInt64(file, header.m_TotalSize) || !ReadBigEndianUInt32(file, header.m_BlocksInfoCompressedSize) ||
      !ReadBigEndianUInt32(file, header.m_BlocksInfoSize))
    return 1;
  if (header.m_BlocksInfoCompressedSize > header.m_BlocksInfoSize) return -1;
  if (!ReadBigEndianUInt32(file, header.m_Flags)) return 1;
  return 0;
}

int ReadLegacyWebHeader(FileAccessor& file, ArchiveHeader& header, ArchiveBlocksInfo& blocksInfo) {
  uint32_t version, ignored, headerSize, firstParts, parts;
  if (!ReadBigEndianUInt32(file, version)) return 1;
  header.m_FormatVersion = version;
  if (!ReadArchiveCString(file, header.m_PlayerVersion) || !ReadArchiveCString(file, header.m_EngineVersion)) return 1;
  if (version >= 4 && !Skip(file, 16 + 4)) return 1;
  if (!ReadBigEndianUInt32(file, ignored) || !ReadBigEndianUInt32(file, headerSize) ||
      !ReadBigEndianUInt32(file, firstParts) || !ReadBigEndianUInt32(file, parts))
    return 1;
  if (firstParts > parts || !CountFits(file, parts, 8)) return 1;
  uint32_t stored = 0, uncompressed = 0;
  for (uint32_t i = 0; i < parts; ++i)
    if (!ReadBigEndianUInt32(file, stored) || !ReadBigEndianUInt32(file, uncompressed)) return 1;
  uint32_t totalSize = 0;
  if (version >= 2 && !ReadBigEndianUInt32(file, totalSize)) return 1;
  if (version >= 3 && !ReadBigEndianUInt32(file, ignored)) return 1;
  header.m_LegacyDataOffset = headerSize;
  header.m_BlocksInfoCompressedSize = headerSize;
  header.m_BlocksInfoSize = headerSize;
  header.m_TotalSize = totalSize;
  blocksInfo.m_Blocks.clear();
  if (parts > 0) {
    uint16_t flags = uint16_t(kArchiveBlockStreamed |
                              uint16_t(header.IsLegacyWeb() ? kArchiveCompressionLzma : kArchiveCompressionNone));
    blocksInfo.m_Blocks.push_back(ArchiveBlock{uncompressed, stored, flags});
  }
  return 0;
}

int ReadLegacyArchiveHeader(FileAccessor& file, ArchiveHeader& header, ArchiveBlocksInfo& blocksInfo,
                            ArchiveNodeList& nodes, uint64_t basePosition) {
  if (header.IsLegacyRaw()) {
    int result = ReadLegacyWebHeader(file, header, blocksInfo);
    if (result != 0) return result;
    if (!file.Seek(int64_t(basePosition + header.m_LegacyDataOffset), kSeekBegin)) return 1;
    return ReadLegacyArchiveDirectory(file, nodes);
  }
  if (!header.IsLegacyArchive()) return -1;
  uint64_t headerPosition;
  if (!ReadBigEndianUInt64(file, headerPosition)) return 1;
  if (headerPosition > uint64_t(INT64_MAX) || !file.Seek(int64_t(headerPosition), kSeekBegin)) return 1;
  if (!ReadBigEndianUInt32(file, header.m_FormatVersion)) return 1;
  if (header.m_FormatVersion != kLegacyArchiveFormatVersion) return -1;
  uint32_t directoryOffset, dataOffset;
  if (!ReadArchiveCString(file, header.m_PlayerVersion) || !ReadArchiveCString(file, header.m_EngineVersion) ||
      !Skip(file, 16 + 4 + 4) || !ReadBigEndianUInt32(file, directoryOffset))
    return 1;
  if (!file.Seek(int64_t(headerPosition + directoryOffset), kSeekBegin)) return 1;
  if (!ReadBigEndianUInt32(file, dataOffset)) return 1;
  header.m_LegacyDataOffset = dataOffset;
  header.m_BlocksInfoCompressedSize = dataOffset;
  header.m_BlocksInfoSize = dataOffset;
  header.m_Flags = kArchiveDirectoryInBlocksInfo;
  int result = ReadNodes(file, nodes);
  if (result != 0) return result;

  uint32_t blockCount;
  if (!ReadBigEndianUInt32(file, blockCount)) return 1;
  blocksInfo.m_Blocks.clear();
  if (blockCount == 0) return 0;
  uint64_t entries = uint64_t(blockCount) + 1;
  if (!CountFits(file, entries, 8 + 16)) return 1;
  dynamic_array<uint64_t> starts(kMemTempAlloc);
  starts.resize_uninitialized(size_t(entries));
  for (uint64_t i = 0; i < entries; ++i)
    if (!ReadBigEndianUInt64(file, starts[size_t(i)])) return 1;
  blocksInfo.m_Blocks.reserve(blockCount);
  uint64_t previousStored = 0;
  uint32_t previousType = 0, previousStreamed = 0;
  for (uint64_t i = 0; i < entries; ++i) {
    uint64_t storedOffset;
    uint32_t type, streamed;
    if (!ReadBigEndianUInt64(file, storedOffset) || !ReadBigEndianUInt32(file, type) ||
        !ReadBigEndianUInt32(file, streamed))
      return 1;
    if (i > 0) {
      uint64_t uncompressed = starts[size_t(i)] - starts[size_t(i - 1)];
      uint64_t stored = storedOffset - previousStored;
      // Positions must not run backwards and each block must fit its 32-bit sizes.
      if (starts[size_t(i)] < starts[size_t(i - 1)] || storedOffset < previousStored || uncompressed > 0xFFFFFFFFu ||
          stored > 0xFFFFFFFFu)
        return -1;
      uint16_t flags = uint16_t(previousType & kArchiveBlockCompressionMask);
      if (previousStreamed & 1) flags = uint16_t(flags + kArchiveBlockStreamed);
      blocksInfo.m_Blocks.push_back(ArchiveBlock{uint32_t(uncompressed), uint32_t(stored), flags});
    }
    previousStored = storedOffset;
    previousType = type;
    previousStreamed = streamed;
  }
  return 0;
}

int ReadArchiveBlocksInfo(FileAccessor& file, ArchiveBlocksInfo& blocksInfo) {
  uint32_t count;
  if (!ReadBytes(file, blocksInfo.m_Hash, 16) || !ReadBigEndianUInt32(file, count)) return 1;
  if (!CountFits(file, count, 10)) return 1;
  blocksInfo.m_Blocks.clear();
  blocksInfo.m_Blocks.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    ArchiveBlock block;
    if (!ReadBigEndianUInt32(file, block.m_UncompressedSize) || !ReadBigEndianUInt32(file, block.m_CompressedSize) ||
        !ReadBigEndianUInt16(file, block.m_Flags))
      return 1;
    blocksInfo.m_Blocks.push_back(block);
  }
  return 0;
}

int ReadArchiveDirectory(FileAccessor& file, const ArchiveHeader& header, ArchiveNodeList& nodes) {
  if (header.IsLegacyWeb() || header.IsLegacyRaw()) return ReadLegacyArchiveDirectory(file, nodes);
  if (header.IsLegacyArchive()) return -1;
  return ReadNodes(file, nodes);
}

int ReadLegacyArchiveDirectory(FileAccessor& file, ArchiveNodeList& nodes) {
  uint32_t count;
  if (!ReadBigEndianUInt32(file, count)) return 1;
  if (!CountFits(file, count, 9)) return 1;
  ArchiveNodeList read(kMemFile);
  read.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    ArchiveNode node;
    uint32_t offset, size;
    if (!ReadArchiveCString(file, node.m_Path) || !ReadBigEndianUInt32(file, offset) ||
        !ReadBigEndianUInt32(file, size))
      return 1;
    node.m_Offset = offset;
    node.m_Size = size;
    node.m_Flags = GetLegacyNodeFlags(node.m_Path.c_str());
    read.push_back(std::move(node));
  }
  nodes.swap(read);
  return 0;
}

bool WriteArchiveCString(FileAccessor& file, const CoreString& text) {
  return WriteBytes(file, text.c_str(), text.size() + 1);
}

bool WriteArchiveHeader(FileAccessor& file, const ArchiveHeader& header) {
  return WriteArchiveCString(file, header.m_Signature) && WriteBigEndianUInt32(file, header.m_FormatVersion) &&
         WriteArchiveCString(file, header.m_PlayerVersion) && WriteArchiveCString(file, header.m_EngineVersion) &&
         WriteBigEndianUInt64(file, header.m_TotalSize) &&
         WriteBigEndianUInt32(file, header.m_BlocksInfoCompressedSize) &&
         WriteBigEndianUInt32(file, header.m_BlocksInfoSize) && WriteBigEndianUInt32(file, header.m_Flags);
}

bool WriteArchiveBlocksInfo(FileAccessor& file, const ArchiveBlocksInfo& blocksInfo) {
  if (!WriteBytes(file, blocksInfo.m_Hash, 16) || !WriteBigEndianUInt32(file, uint32_t(blocksInfo.m_Blocks.size())))
    return false;
  for (const ArchiveBlock& block : blocksInfo.m_Blocks)
    if (!WriteBigEndianUInt32(file, block.m_UncompressedSize) || !WriteBigEndianUInt32(file, block.m_CompressedSize) ||
        !WriteBigEndianUInt16(file, block.m_Flags))
      return false;
  return true;
}

bool WriteArchiveDirectory(FileAccessor& file, const ArchiveNodeList& nodes) {
  if (!WriteBigEndianUInt32(file, uint32_t(nodes.size()))) return false;
  for (const ArchiveNode& node : nodes)
    if (!WriteBigEndianUInt64(file, node.m_Offset) || !WriteBigEndianUInt64(file, node.m_Size) ||
        !WriteBigEndianUInt32(file, node.m_Flags) || !WriteArchiveCString(file, node.m_Path))
      return false;
  return true;
}
