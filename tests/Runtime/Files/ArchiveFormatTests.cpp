/*
 * Checks the archive format at the level of bytes, with headers, block lists and directories
 * written to and read from memory. Reading runs in two steps: ReadArchiveSignature recognises the
 * flavour, then the reader for that flavour continues from the position where the signature ended.
 * The readers return 0 for success, -1 for content they refuse and 1 when the data runs short or
 * its counts cannot be right. Most inputs are laid out field by field with ByteWriter, so the
 * order of its calls is the layout under test.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Files/ArchiveFormat.h"
#include "Runtime/Files/MemoryFileStream.h"
#include "tests/Runtime/Files/FilesTestSupport.h"

namespace {

// Reads from (or writes into) a block of memory as a file.
struct MemoryAccessor {
  // The file works on the vector's own storage, and the write tests look at the vector afterwards.
  // The vector must therefore outlive the accessor and not be resized while it is in use.
  explicit MemoryAccessor(std::vector<uint8_t>& bytes, FileOpenMode mode = kFileOpenRead) {
    file.Open(CreateMemoryFileEntry(kMemFile, mode, bytes.data(), bytes.size(), false), mode);
  }
  FileAccessor file;
};

// One-character versions keep the header easy to count: signature 8, format 4, versions 2 + 2,
// total size 8, and three fields of 4 make 36 bytes, terminating zeros included.
ArchiveHeader ShortHeader() {
  ArchiveHeader header;
  header.m_PlayerVersion = "a";
  header.m_EngineVersion = "b";
  header.m_TotalSize = 0x0102030405060708ull;
  header.m_BlocksInfoCompressedSize = 24;
  header.m_BlocksInfoSize = 24;
  header.m_Flags = kArchiveDirectoryInBlocksInfo;
  return header;
}

}  // namespace

TEST(ArchiveFormat, HeaderSizesOfBothSignatures) {
  ArchiveHeader header = ShortHeader();
  EXPECT_EQ(header.GetHeaderSize(), 36u);
  std::vector<uint8_t> bytes(36, 0xAA);
  {
    MemoryAccessor out(bytes, kFileOpenReadWrite);
    ASSERT_TRUE(WriteArchiveHeader(out.file, header));
    EXPECT_EQ(out.file.Position(), 36u);
  }
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes.data())), "VeltoFS");

  header.SetWebCompatible();
  // The web signature is one character longer, so the fields end at 37. The reported size is 38
  // because it counts a padding byte that the writer does not write.
  EXPECT_EQ(header.GetHeaderSize(), 38u);
  std::vector<uint8_t> web(38, 0);
  {
    MemoryAccessor out(web, kFileOpenReadWrite);
    ASSERT_TRUE(WriteArchiveHeader(out.file, header));
    EXPECT_EQ(out.file.Position(), 37u);  // the padding byte is left to the zero-filled area
  }
  EXPECT_EQ(web[37], 0);
  MemoryAccessor in(web);
  ArchiveHeader back;
  ASSERT_EQ(ReadArchiveSignature(in.file, back), 0);
  // The web signature alone does not make an archive a legacy one: it is read as VeltoFS here,
  // with a flag that records which signature was found. That flag is needed for the size to come
  // out as 38 again.
  EXPECT_TRUE(back.IsVeltoFS());
  EXPECT_TRUE(back.m_Flags & kArchiveWebCompatibleSignature);
  ASSERT_EQ(ReadVeltoFSHeader(in.file, back), 0);
  EXPECT_EQ(back.m_TotalSize, header.m_TotalSize);
  EXPECT_EQ(back.m_Flags, header.m_Flags);
  EXPECT_EQ(back.GetHeaderSize(), 38u);
  EXPECT_EQ(back.GetDataOffset(), 38u + 24u);
}

// With a 36-byte header and 24 stored bytes of blocks info, the info spans 36 to 60 and the data
// follows at 60. Placed at the end of 1000 bytes it starts at 976 and the data moves up to 36.
// That second position is counted back from the total size, so with a total of 0 there is none and
// the offset is -1.
TEST(ArchiveFormat, PositionsFollowTheBlocksInfoPlacement) {
  ArchiveHeader header = ShortHeader();
  header.m_TotalSize = 1000;
  EXPECT_EQ(header.GetBlocksInfoOffset(), 36);
  EXPECT_EQ(header.GetDataOffset(), 60u);
  EXPECT_EQ(header.GetBlocksInfoEnd(), 60u);
  header.m_Flags |= kArchiveBlocksInfoAtEnd;
  EXPECT_EQ(header.GetBlocksInfoOffset(), 976);
  EXPECT_EQ(header.GetDataOffset(), 36u);
  EXPECT_EQ(header.GetBlocksInfoEnd(), 1000u);
  header.m_TotalSize = 0;
  EXPECT_EQ(header.GetBlocksInfoOffset(), -1);
  EXPECT_EQ(header.GetBlocksInfoEnd(), 0u);
}

TEST(ArchiveFormat, RefusesWhatItCannotRead) {
  struct Case {
    const char* name;
    ByteWriter bytes;
    int signature;
    int header;
  };
  // The header result is checked when the signature was accepted, so the 0 of the first case is a
  // filler. The third case claims 30 stored bytes for a size of 20, and the last ends in the
  // middle of the header, which gives 1 and not -1.
  std::vector<Case> cases;
  cases.push_back({"unknown signature", ByteWriter().Text("VeltoXY"), -1, 0});
  cases.push_back({"format above 6", ByteWriter().Text("VeltoFS").U32(7), 0, -1});
  cases.push_back({"stored larger than size",
                   ByteWriter().Text("VeltoFS").U32(6).Text("p").Text("e").U64(100).U32(30).U32(20).U32(0), 0, -1});
  cases.push_back({"short", ByteWriter().Text("VeltoFS").U32(6).Text("p"), 0, 1});
  for (Case& c : cases) {
    MemoryAccessor in(c.bytes.bytes);
    ArchiveHeader header;
    EXPECT_EQ(ReadArchiveSignature(in.file, header), c.signature) << c.name;
    if (c.signature == 0) {
      EXPECT_EQ(ReadVeltoFSHeader(in.file, header), c.header) << c.name;
    }
  }
}

TEST(ArchiveFormat, CountsLargerThanTheRemainingBytesAreRefused) {
  ByteWriter blocks;
  // The count follows 16 bytes and claims 0xFFFFFFFF blocks with 30 bytes left. It must be checked
  // against what remains before the list is sized, or a tiny file could ask for gigabytes.
  blocks.Zeros(16).U32(0xFFFFFFFF).Zeros(30);
  MemoryAccessor in(blocks.bytes);
  ArchiveBlocksInfo info;
  EXPECT_EQ(ReadArchiveBlocksInfo(in.file, info), 1);
  EXPECT_TRUE(info.m_Blocks.empty());

  ByteWriter nodes;
  // Claims a million nodes and supplies one. Even that readable node must not stay in the list.
  nodes.U32(1000000).U64(0).U64(1).U32(0).Text("x");
  MemoryAccessor directory(nodes.bytes);
  ArchiveNodeList list(kMemFile);
  ArchiveHeader header;
  EXPECT_EQ(ReadArchiveDirectory(directory.file, header, list), 1);
  EXPECT_TRUE(list.empty());
}

// Names without an extension, and those ending in .assets or .sharedAssets, get flag 4. The
// comparison respects case, so "x.ASSETS" gets 0, and a dot in a folder name is no extension, so
// "dir.b/level0" still gets 4.
TEST(ArchiveFormat, LegacyEntriesAreSerializedFilesByTheirExtension) {
  struct Case {
    const char* path;
    uint32_t flags;
  } cases[] = {{"level0", 4},   {"sharedassets0.assets", 4}, {"x.sharedAssets", 4}, {"data.resS", 0},
               {"x.ASSETS", 0}, {"dir.b/level0.bytes", 0},   {"dir.b/level0", 4}};
  for (const Case& c : cases) EXPECT_EQ(GetLegacyNodeFlags(c.path), c.flags) << c.path;
}

TEST(ArchiveFormat, WebSignatureOfOtherFormatsTakesTheLegacyPath) {
  ByteWriter bytes;
  bytes.Text("VeltoWeb").U32(5).Text("2.x").Text("1.0").Zeros(16).U32(0).U32(0).U32(77).U32(1).U32(2);
  // Two pairs of stored and unpacked sizes, 10 and 20, then 300 and 900. The second pair comes
  // back as the one block, and 1234 becomes the total size.
  bytes.U32(10).U32(20).U32(300).U32(900).U32(1234).U32(0);
  MemoryAccessor in(bytes.bytes);
  ArchiveHeader header;
  ASSERT_EQ(ReadArchiveSignature(in.file, header), 0);
  EXPECT_TRUE(header.IsLegacyWeb());
  ArchiveBlocksInfo info;
  ASSERT_EQ(ReadLegacyWebHeader(in.file, header, info), 0);
  EXPECT_EQ(header.m_FormatVersion, 5u);
  EXPECT_EQ(header.GetDataOffset(), 77u);
  EXPECT_EQ(header.m_TotalSize, 1234u);
  ASSERT_EQ(info.m_Blocks.size(), 1u);
  EXPECT_EQ(info.m_Blocks[0].m_CompressedSize, 300u);
  EXPECT_EQ(info.m_Blocks[0].m_UncompressedSize, 900u);
  EXPECT_EQ(info.m_Blocks[0].m_Flags, 0x40 | 1);

  ByteWriter broken;
  // Format 1 has a shorter header than the format 5 above: no 16 bytes after the versions and one
  // number less before the data offset of 77. The counts 3 and 2 that follow are what makes it
  // invalid.
  broken.Text("VeltoRaw").U32(1).Text("2.x").Text("1.0").U32(0).U32(77).U32(3).U32(2).U32(1).U32(1).U32(1).U32(1);
  MemoryAccessor bad(broken.bytes);
  ArchiveHeader other;
  ASSERT_EQ(ReadArchiveSignature(bad.file, other), 0);
  EXPECT_EQ(ReadLegacyWebHeader(bad.file, other, info), 1);  // more first parts than parts
}

namespace {
// The signature with its terminating zero takes 13 bytes and the U64 after it 8, hence 21. The
// fields from the format number on take another 36, which is where the directory area begins. The
// parameters let a case spoil the format number or the stored offsets.
ByteWriter LegacyArchive(uint32_t version, uint64_t secondStoredOffset) {
  ByteWriter bytes;
  bytes.Text("VeltoArchive").U64(21);  // the rest of the header starts right after this field
  bytes.U32(version).Text("p").Text("e").Zeros(16).U32(0).U32(0).U32(36);
  bytes.U32(500);  // data offset, the first field of the directory area at 21 + 36
  bytes.U32(1).U64(0).U64(150).U32(4).Text("level0");
  // Two blocks are described by three unpacked offsets, each size being the distance to the next:
  // 100 - 0 = 100 and 150 - 100 = 50.
  bytes.U32(2).U64(0).U64(100).U64(150);
  // Stored sizes are distances too, with a closing entry at 90: a second offset of 60 gives 60 and
  // 30. An offset of 95 would give 90 - 95, a negative size, so it has to be refused before the
  // subtraction wraps.
  bytes.U64(0).U32(2).U32(0).U64(secondStoredOffset).U32(1).U32(1).U64(90).U32(0).U32(0);
  return bytes;
}
// Takes the bytes by value because the accessor needs storage it can change. 99 marks a failed
// signature, apart from the codes of the header reader.
int ReadLegacy(ByteWriter bytes, ArchiveHeader& header, ArchiveBlocksInfo& info, ArchiveNodeList& nodes) {
  MemoryAccessor in(bytes.bytes);
  if (ReadArchiveSignature(in.file, header) != 0) return 99;
  return ReadLegacyArchiveHeader(in.file, header, info, nodes);
}
}  // namespace

TEST(ArchiveFormat, LegacyArchiveFlavourReadsNodesAndBlocks) {
  ArchiveHeader header;
  ArchiveBlocksInfo info;
  ArchiveNodeList nodes(kMemFile);
  ASSERT_EQ(ReadLegacy(LegacyArchive(5, 60), header, info, nodes), 0);
  EXPECT_EQ(header.GetDataOffset(), 500u);
  EXPECT_EQ(header.m_Flags, kArchiveDirectoryInBlocksInfo);
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(nodes[0].m_Path, CoreString("level0"));
  EXPECT_EQ(nodes[0].m_Flags, 4u);
  ASSERT_EQ(info.m_Blocks.size(), 2u);
  EXPECT_EQ(info.m_Blocks[0].m_UncompressedSize, 100u);
  EXPECT_EQ(info.m_Blocks[0].m_CompressedSize, 60u);
  EXPECT_EQ(info.m_Blocks[0].m_Flags, 2);
  EXPECT_EQ(info.m_Blocks[1].m_UncompressedSize, 50u);
  EXPECT_EQ(info.m_Blocks[1].m_CompressedSize, 30u);
  // The block's first number gives the 1 and its second, non-zero, adds 0x40. The first block has
  // 0 there and keeps a plain 2.
  EXPECT_EQ(info.m_Blocks[1].m_Flags, 1 + 0x40);

  ArchiveHeader h2;
  EXPECT_EQ(ReadLegacy(LegacyArchive(4, 60), h2, info, nodes), -1);
  ArchiveHeader h3;
  EXPECT_EQ(ReadLegacy(LegacyArchive(5, 95), h3, info, nodes), -1);  // stored offsets run backwards
}

TEST(ArchiveFormat, DirectoryAndBlocksInfoRoundTrip) {
  ArchiveBlocksInfo info;
  info.m_Blocks.push_back({1000, 600, 2});
  info.m_Blocks.push_back({5, 5, 0x40});
  ArchiveNodeList nodes(kMemFile);
  ArchiveNode node;
  node.m_Offset = 7;
  node.m_Size = 99;
  node.m_Flags = 4;
  node.m_Path = "dir/file";
  nodes.push_back(node);
  // 16 bytes, a count of 4 and two blocks of 10 each make 40. In the directory a count of 4 is
  // followed by 20 bytes of fields, the 8 characters of the path and its terminating zero, 33 in
  // all.
  EXPECT_EQ(info.GetSize(), 40u);
  EXPECT_EQ(GetArchiveDirectorySize(nodes), 4u + 21u + 8u);
  // Exactly the room for both parts, so a further write finds no space and must report it.
  std::vector<uint8_t> bytes(40 + 33);
  {
    MemoryAccessor out(bytes, kFileOpenReadWrite);
    ASSERT_TRUE(WriteArchiveBlocksInfo(out.file, info));
    ASSERT_TRUE(WriteArchiveDirectory(out.file, nodes));
    EXPECT_FALSE(WriteArchiveDirectory(out.file, nodes));  // the block is full
  }
  MemoryAccessor in(bytes);
  ArchiveBlocksInfo backInfo;
  ArchiveNodeList backNodes(kMemFile);
  ArchiveHeader header;
  // The two parts are read in the order they were written: the blocks info leaves the position at
  // 40, where the directory begins.
  ASSERT_EQ(ReadArchiveBlocksInfo(in.file, backInfo), 0);
  ASSERT_EQ(ReadArchiveDirectory(in.file, header, backNodes), 0);
  ASSERT_EQ(backInfo.m_Blocks.size(), 2u);
  EXPECT_EQ(backInfo.m_Blocks[0].m_CompressedSize, 600u);
  EXPECT_EQ(backInfo.m_Blocks[1].m_Flags, 0x40);
  ASSERT_EQ(backNodes.size(), 1u);
  EXPECT_EQ(backNodes[0].m_Path, CoreString("dir/file"));
  EXPECT_EQ(backNodes[0].m_Offset, 7u);
}
