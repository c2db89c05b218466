/*
 * Supplies test archives as byte vectors: compressed blocks, whole block-based archives and whole
 * legacy web archives. BuildArchive and BuildLegacyWebArchive both work from the inside out, since
 * a header holds the sizes of what follows it: the payload is encoded first, then the header is
 * written, then the parts are joined. Each also returns the plain data space, so a test can
 * compare what a reader yields with the input. The production serialisers write the block-based
 * headers and tables, while the legacy layout is laid down field by field. The encoders use
 * liblzma and liblz4 directly.
 */
#pragma once
// Builds archives byte by byte with the real codecs (liblz4, liblzma), so that the reader
// is checked against blocks it did not write itself.

#include <lz4.h>
#include <lz4hc.h>
#include <lzma.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Files/ArchiveFormat.h"
#include "Runtime/Files/MemoryFileStream.h"
#include "tests/Runtime/Files/FilesTestSupport.h"

/// Raw LZMA1 as liblzma writes it, with its 5 property bytes in front.
inline std::vector<uint8_t> LzmaEncode(const std::vector<uint8_t>& input, uint32_t dictionary = 1 << 20,
                                       uint32_t preset = 6) {
  lzma_options_lzma options;
  lzma_lzma_preset(&options, preset);
  options.dict_size = dictionary;
  // liblzma walks the array until it meets LZMA_VLI_UNKNOWN, so the terminating entry is required.
  // The filter only points at `options`, which has to outlive the encode call.
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  std::vector<uint8_t> out(5 + input.size() + input.size() / 2 + 1024);
  lzma_properties_encode(&filters[0], out.data());
  // Encoding starts behind the 5 property bytes, and liblzma advances `position` to the end of the
  // stream, so the final resize keeps both parts.
  size_t position = 5;
  lzma_raw_buffer_encode(filters, nullptr, input.data(), input.size(), out.data(), &position, out.size());
  out.resize(position);
  return out;
}

/// The ".lzma" container: 5 property bytes, the 8-byte length, the stream.
inline std::vector<uint8_t> LzmaAloneEncode(const std::vector<uint8_t>& input, uint32_t preset = 6) {
  lzma_options_lzma options;
  lzma_lzma_preset(&options, preset);
  lzma_stream stream = LZMA_STREAM_INIT;
  if (lzma_alone_encoder(&stream, &options) != LZMA_OK) return {};
  std::vector<uint8_t> out(input.size() + input.size() / 2 + 1024);
  stream.next_in = input.data();
  stream.avail_in = input.size();
  stream.next_out = out.data();
  stream.avail_out = out.size();
  // All input is supplied up front, so LZMA_FINISH is right from the first call. The loop ends on
  // the first result other than LZMA_OK, which is LZMA_STREAM_END once the stream is complete.
  while (lzma_code(&stream, LZMA_FINISH) == LZMA_OK) {
  }
  out.resize(stream.total_out);
  lzma_end(&stream);
  return out;
}

/// `lzmaPreset` trades the LZMA encoder's time for size: below 6 the dictionary is also cut
/// to the input, for quick encoding of many blocks.
inline std::vector<uint8_t> EncodeBlock(int type, const std::vector<uint8_t>& input, uint32_t lzmaPreset = 6) {
  if (type == 1) {
    uint32_t dictionary = 1 << 20;
    // 4096 is the smallest dictionary liblzma accepts. A 1000-byte input therefore gets 4096, a
    // 50000-byte input gets 50000, and a 2 MiB input stays at the 1 MiB cap.
    if (lzmaPreset < 6) dictionary = uint32_t(std::min<size_t>(dictionary, std::max<size_t>(4096, input.size())));
    return LzmaEncode(input, dictionary, lzmaPreset);
  }
  // Types 2 and 3 give the same LZ4 block format and differ only in the effort of the encoder.
  // LZ4_compressBound covers the worst case, so even noise fits in the buffer.
  if (type == 2 || type == 3) {
    std::vector<uint8_t> out(LZ4_compressBound(int(input.size())));
    int n = type == 2 ? LZ4_compress_default(reinterpret_cast<const char*>(input.data()),
                                             reinterpret_cast<char*>(out.data()), int(input.size()), int(out.size()))
                      : LZ4_compress_HC(reinterpret_cast<const char*>(input.data()),
                                        reinterpret_cast<char*>(out.data()), int(input.size()), int(out.size()), 9);
    out.resize(size_t(n));
    return out;
  }
  // Every other type, 0 included, is stored as it is.
  return input;
}

// One future block: `data` is the uncompressed content, `type` selects the codec in EncodeBlock
// and `streamed` adds 0x40 to the block's flags.
struct ArchiveSegment {
  int type;
  bool streamed;
  std::vector<uint8_t> data;
};

// `bytes` is the complete archive file. `dataSpace` is the uncompressed content end to end, the
// space that node offsets count in: after a 100-byte segment, the next one starts at offset 100.
struct BuiltArchive {
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> dataSpace;
};

/// A "VeltoFS" archive of one block per segment, the blocks info stored with the given
/// compression type (0, 1 or 2) either after the header or at the end.
inline BuiltArchive BuildArchive(const std::vector<ArchiveSegment>& segments, const ArchiveNodeList& nodes,
                                 bool blocksInfoAtEnd, int blocksInfoType = 0, uint32_t lzmaPreset = 6) {
  BuiltArchive built;
  ArchiveBlocksInfo info;
  std::vector<uint8_t> blockData;
  for (const ArchiveSegment& segment : segments) {
    std::vector<uint8_t> stored = EncodeBlock(segment.type, segment.data, lzmaPreset);
    info.m_Blocks.push_back(ArchiveBlock{uint32_t(segment.data.size()), uint32_t(stored.size()),
                                         uint16_t(segment.type | (segment.streamed ? 0x40 : 0))});
    blockData.insert(blockData.end(), stored.begin(), stored.end());
    built.dataSpace.insert(built.dataSpace.end(), segment.data.begin(), segment.data.end());
  }
  // The accessor below writes straight into this vector's memory, so it needs its full size
  // beforehand and must not be resized while the accessor is in use.
  std::vector<uint8_t> serialised(size_t(info.GetSize() + GetArchiveDirectorySize(nodes)));
  {
    FileAccessor out;
    out.Open(CreateMemoryFileEntry(kMemFile, kFileOpenReadWrite, serialised.data(), serialised.size(), false),
             kFileOpenReadWrite);
    WriteArchiveBlocksInfo(out, info);
    WriteArchiveDirectory(out, nodes);
  }
  std::vector<uint8_t> storedInfo = EncodeBlock(blocksInfoType, serialised);
  ArchiveHeader header;
  // Blocks table and directory were serialised into one buffer, which the directory flag tells the
  // reader. The low bits carry the compression type of that buffer.
  header.m_Flags = uint32_t(blocksInfoType) | kArchiveDirectoryInBlocksInfo |
                   (blocksInfoAtEnd ? uint32_t(kArchiveBlocksInfoAtEnd) : 0u);
  header.m_BlocksInfoCompressedSize = uint32_t(storedInfo.size());
  header.m_BlocksInfoSize = uint32_t(serialised.size());
  header.m_TotalSize = header.GetHeaderSize() + storedInfo.size() + blockData.size();
  built.bytes.resize(size_t(header.GetHeaderSize()));
  {
    FileAccessor out;
    out.Open(CreateMemoryFileEntry(kMemFile, kFileOpenReadWrite, built.bytes.data(), built.bytes.size(), false),
             kFileOpenReadWrite);
    WriteArchiveHeader(out, header);
  }
  // Exactly one of the two conditional inserts runs, giving header, info, blocks or header,
  // blocks, info. The total size is the same for both.
  if (!blocksInfoAtEnd) built.bytes.insert(built.bytes.end(), storedInfo.begin(), storedInfo.end());
  built.bytes.insert(built.bytes.end(), blockData.begin(), blockData.end());
  if (blocksInfoAtEnd) built.bytes.insert(built.bytes.end(), storedInfo.begin(), storedInfo.end());
  return built;
}

inline ArchiveNode MakeNode(const char* path, uint64_t offset, uint64_t size, uint32_t flags = 4) {
  ArchiveNode node;
  node.m_Path = path;
  node.m_Offset = offset;
  node.m_Size = size;
  node.m_Flags = flags;
  return node;
}

/// A legacy "VeltoWeb" archive: its data space (directory, then the files) is one
/// ".lzma" stream.
inline BuiltArchive BuildLegacyWebArchive(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files,
                                          uint32_t lzmaPreset = 6) {
  ByteWriter directory;
  // A directory is a 4-byte count, then for each file its name, one terminator byte and two 4-byte
  // numbers. Files "a" (10 bytes) and "bc" (5 bytes) give 4 + 10 + 11 = 25, so their contents
  // start at offsets 25 and 35 of the data space.
  uint32_t directorySize = 4;
  for (const auto& f : files) directorySize += uint32_t(f.first.size() + 1 + 8);
  directory.U32(uint32_t(files.size()));
  uint32_t offset = directorySize;
  for (const auto& f : files) {
    directory.Text(f.first).U32(offset).U32(uint32_t(f.second.size()));
    offset += uint32_t(f.second.size());
  }
  BuiltArchive built;
  built.dataSpace = directory.bytes;
  for (const auto& f : files) built.dataSpace.insert(built.dataSpace.end(), f.second.begin(), f.second.end());
  std::vector<uint8_t> stream = LzmaAloneEncode(built.dataSpace, lzmaPreset);
  ByteWriter header;
  header.Text("VeltoWeb").U32(3).Text("3.x").Text("1.0").U32(0);
  // The header states its own size, so the 28 bytes still to be written are added in advance. The
  // sum must match the fields written in the next two statements.
  uint32_t headerSize = uint32_t(header.size() + 4 + 4 + 4 + 8 + 4 + 4);
  header.U32(headerSize).U32(1).U32(1).U32(uint32_t(stream.size())).U32(uint32_t(built.dataSpace.size()));
  header.U32(uint32_t(headerSize + stream.size())).U32(0);
  built.bytes = header.bytes;
  built.bytes.insert(built.bytes.end(), stream.begin(), stream.end());
  return built;
}
