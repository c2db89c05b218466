/*
 * Round-trips serialized files: SerializedFileWriter builds one in memory, the SerializedFileTest
 * fixture puts it on disk, and OpenedFile opens it so that a test can check the open result, the
 * tables and the objects read back. Refusal tests either make the writer produce an unacceptable
 * file or patch single header words in the bytes of a good one. LogCapture objects check both that
 * refusals report the right message and that good reads stay silent. The persistent manager is
 * used in the format test alone, which creates and destroys it itself.
 */
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Files/PersistentManager.h"
#include "Runtime/Files/SerializedFile.h"
#include "Runtime/Serialization/SafeReadRegistries.h"
#include "tests/Runtime/Files/Serialized/SerializedTestSupport.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/Serialization/TypeTreeBlobWriter.h"

namespace {

// Holds one SerializedFile for a scope and releases it at the end. A failed open is kept in result
// instead of being asserted, so refusal tests can compare the code and others can still ask the
// file for its failure reason. Do not copy one: the destructor of each copy would call Release on
// the same pointer.
struct OpenedFile {
  SerializedFile* file = NewWithLabel<SerializedFile>(kMemSerialization);
  int32_t result = 0;
  OpenedFile(const std::string& path, uint32_t options = 0, uint32_t offset = 0, int64_t length = -1) {
    result = file->Open(path.c_str(), nullptr, kSerializedFileBlockSize, options, offset, length);
  }
  ~OpenedFile() { file->Release(); }
  SerializedFile* operator->() { return file; }
};

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::string text = FilesTest::ReadAll(path);
  return std::vector<uint8_t>(text.begin(), text.end());
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FilesTest::WriteAll(path, std::string(bytes.begin(), bytes.end()));
}

// Header words are patched most significant byte first: the shifts run 24, 16, 8, 0, so the value
// 16 becomes 00 00 00 10. There is no bounds check, so at + 4 must not exceed the size of bytes.
void PutBigEndian32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = uint8_t(value >> (24 - 8 * i));
}

}  // namespace

struct FormatCase {
  int32_t version;
  ByteOrder order;
  bool typeTrees;
};

class SerializedFileFormats : public SerializedFileTest, public ::testing::WithParamInterface<FormatCase> {};

// Runs once per FormatCase. The same file is read twice, first directly through SerializedFile and
// then through the persistent manager, since only the second path turns stored references into
// instance ids.
TEST_P(SerializedFileFormats, WrittenFilesOpenAndTheirObjectsRead) {
  const FormatCase& format = GetParam();
  TestAsset* a = NewAsset(11, 0.5f);
  TestAsset* b = NewAsset(-22, 2.0f);
  TestAsset* c = NewAsset(33, 4.0f);
  // Object 2 points at object 1, which gives the manager half of the test a reference to resolve
  // within the file.
  b->m_Reference = a;
  SerializedFileWriter writer(format.version, format.order);
  writer.SetTypeTrees(format.typeTrees);
  writer.AddExternal("sharedassets0.assets");
  // Path ids are added as 5, 1, 2 on purpose. Open refuses a table that does not ascend, so the
  // writer has to sort its rows, and the listing below must give 1, 2, 5.
  writer.AddObject(5, *c);
  writer.AddObject(1, *a);
  writer.AddObject(2, *b);
  std::string path = Write("file", writer);

  OpenedFile file(path);
  ASSERT_EQ(file.result, kSerializedFileOpenSuccess) << file->GetFailureReason();
  // Swapped is relative to the machine running the test, so this expectation holds on
  // little-endian hosts.
  EXPECT_EQ(file->IsSwapped(), format.order == ByteOrder::kBig);
  EXPECT_EQ(file->HasTypeTrees(), format.typeTrees);
  EXPECT_EQ(file->GetHighestPathID(), 5);
  EXPECT_TRUE(file->HasObject(2));
  EXPECT_FALSE(file->HasObject(3));
  EXPECT_EQ(file->GetClassID(5), TestAsset::kClassID);
  ASSERT_EQ(file->GetExternalCount(), 1u);
  // Externals are numbered from 1, so the only one is at index 1 although the count is 1.
  EXPECT_EQ(file->GetExternal(1)->path, "sharedassets0.assets");
  dynamic_array<int64_t> ids(kMemTempAlloc);
  file->ListObjectPathIDs(ids);
  EXPECT_EQ(std::vector<int64_t>(ids.begin(), ids.end()), (std::vector<int64_t>{1, 2, 5}));

  // Capturing starts after the open and lasts to the end of the test, so a warning from either way
  // of reading fails it.
  LogCapture log;
  TestAsset* read = NewTestObject<TestAsset>();
  file->ReadObject(2, true, *read);
  EXPECT_EQ(read->m_Value, -22);
  EXPECT_EQ(read->m_Scale, 2.0f);
  EXPECT_TRUE(read->IsPersistent());
  EXPECT_TRUE(log.Lines().empty()) << log.Lines()[0];

  // Through the persistent manager: by instance id, with the reference resolved in the file.
  CreatePersistentManager();
  PersistentManager& manager = *GetPersistentManager();
  // The id of object 1 is taken before anything is loaded through the manager. The reference in
  // object 2 must later resolve to this same id, not to a second one for the same path and path
  // id.
  int32_t first = manager.InstanceIDFromPathAndLocalID(path, 1);
  auto* loaded = dynamic_object_cast<TestAsset>(PPtrDereference(manager.InstanceIDFromPathAndLocalID(path, 2)));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->m_Value, -22);
  EXPECT_EQ(loaded->m_Reference.GetInstanceID(), first);
  ASSERT_NE(dynamic_object_cast<TestAsset>(loaded->m_Reference.Dereference()), nullptr);
  EXPECT_EQ(dynamic_object_cast<TestAsset>(loaded->m_Reference.Dereference())->m_Scale, 0.5f);
  EXPECT_EQ(manager.LoadFileCompletelyAndAwake(path), 0);
  // Object 5 has not been requested through the manager before, so finding it live shows that the
  // complete load brought it in.
  auto* last = dynamic_object_cast<TestAsset>(InstanceIDToObjectIfLive(manager.InstanceIDFromPathAndLocalID(path, 5)));
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->m_Value, 33);
  EXPECT_TRUE(log.Lines().empty()) << log.Lines()[0];
  DestroyAllObjectsForTests();
  DestroyPersistentManager();
}

// Each version from 5 to 15 appears at least once. Versions 5 and 6 appear only with type trees,
// matching the seed writer, which forces trees on below version 7.
INSTANTIATE_TEST_SUITE_P(
    AllVersions, SerializedFileFormats,
    ::testing::Values(FormatCase{5, ByteOrder::kLittle, true}, FormatCase{6, ByteOrder::kBig, true},
                      FormatCase{7, ByteOrder::kLittle, false}, FormatCase{8, ByteOrder::kBig, true},
                      FormatCase{8, ByteOrder::kLittle, false}, FormatCase{9, ByteOrder::kBig, false},
                      FormatCase{9, ByteOrder::kLittle, true}, FormatCase{10, ByteOrder::kBig, true},
                      FormatCase{11, ByteOrder::kLittle, true}, FormatCase{11, ByteOrder::kBig, false},
                      FormatCase{12, ByteOrder::kBig, true}, FormatCase{13, ByteOrder::kLittle, true},
                      FormatCase{13, ByteOrder::kBig, false}, FormatCase{14, ByteOrder::kBig, true},
                      FormatCase{14, ByteOrder::kLittle, false}, FormatCase{15, ByteOrder::kLittle, true},
                      FormatCase{15, ByteOrder::kBig, true}, FormatCase{15, ByteOrder::kLittle, false}));

TEST_F(SerializedFileTest, HeaderChecksRefuseBadFiles) {
  TestAsset* asset = NewAsset(1);
  SerializedFileWriter writer(15);
  writer.AddObject(1, *asset);
  std::string good = Write("good", writer);
  std::vector<uint8_t> bytes = ReadBytes(good);

  // The cases show the header layout by byte offset: 0 metadata size, 4 file size, 8 version, 12
  // data offset, 16 endianness. Whole words are patched, so the last case's 0x02000000 puts 2 in
  // byte 16 and zeros in bytes 17 to 19.
  struct Case {
    const char* name;
    size_t at;
    uint32_t value;
    int32_t expected;
  } cases[] = {
      {"version 16 is newer", 8, 16, kSerializedFileOpenNewerVersion},
      {"version 1", 8, 1, kSerializedFileOpenFailed},
      {"metadata size of all ones", 0, 0xFFFFFFFFu, kSerializedFileOpenFailed},
      {"file size past the stream", 4, uint32_t(bytes.size() + 1), kSerializedFileOpenFailed},
      {"data offset past the file", 12, uint32_t(bytes.size() + 1), kSerializedFileOpenFailed},
      {"metadata past the file", 0, uint32_t(bytes.size()), kSerializedFileOpenFailed},
      {"endianness byte 2", 16, 0x02000000u, kSerializedFileOpenFailed},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh copy, so exactly one header word is wrong and the result
    // belongs to that word.
    std::vector<uint8_t> damaged = bytes;
    PutBigEndian32(damaged, c.at, c.value);
    WriteBytes(Path("damaged"), damaged);
    OpenedFile file(Path("damaged"));
    EXPECT_EQ(file.result, c.expected) << c.name;
  }
  {
    // An invalid metadata size fails the header even when the version is newer.
    std::vector<uint8_t> damaged = bytes;
    PutBigEndian32(damaged, 0, 0xFFFFFFFFu);
    // Version 16 alone gives kSerializedFileOpenNewerVersion in the table above, so getting
    // kSerializedFileOpenFailed here pins the order in which the two checks win.
    PutBigEndian32(damaged, 8, 16);
    WriteBytes(Path("damaged"), damaged);
    EXPECT_EQ(OpenedFile(Path("damaged")).result, kSerializedFileOpenFailed) << "all-ones metadata, version 16";
  }
  // 19 bytes end inside the word that starts at offset 16, so the header is incomplete.
  WriteBytes(Path("short"), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 19));
  EXPECT_EQ(OpenedFile(Path("short")).result, kSerializedFileOpenFailed);
  // A version-9 file inside a larger stream: its size plus the base offset must fit the stream.
  EXPECT_EQ(OpenedFile(good, 0, 0, int64_t(bytes.size() - 1)).result, kSerializedFileOpenFailed);
}

// Files numbered without gaps find a row by its distance from the first, others by search:
// either way every id answers with its own row, and no id between, before or after does.
TEST_F(SerializedFileTest, EveryPathIDFindsItsOwnRowAndNoOtherIDFindsOne) {
  // Both lookups are covered: {1, 2, 5} and {-9, 4, 40, 41} have gaps, the others have none. In
  // {-3, -2, -1, 0, 1} the id 0 is at distance 0 - (-3) = 3, which is row 3. Keep each list
  // ascending, because front and back are used below as the smallest and largest id.
  const std::vector<std::vector<int64_t>> layouts = {
      {1, 2, 3, 4, 5, 6}, {1, 2, 5}, {-3, -2, -1, 0, 1}, {1000000007, 1000000008}, {-9, 4, 40, 41}};
  int fileNumber = 0;
  for (const std::vector<int64_t>& ids : layouts) {
    SerializedFileWriter writer;
    // The value encodes the row, so a lookup that lands on a neighbour is caught: id 5 in {1, 2,
    // 5} is row 2 and must read 102.
    for (size_t i = 0; i < ids.size(); ++i) writer.AddObject(ids[i], *NewAsset(int32_t(100 + i)));
    OpenedFile file(Write("rows" + std::to_string(fileNumber++), writer));
    ASSERT_EQ(file.result, kSerializedFileOpenSuccess) << file->GetFailureReason();
    for (size_t i = 0; i < ids.size(); ++i) {
      ASSERT_TRUE(file->HasObject(ids[i])) << ids[i];
      TestAsset* read = NewTestObject<TestAsset>();
      file->ReadObject(ids[i], true, *read);
      EXPECT_EQ(read->m_Value, int32_t(100 + i)) << ids[i];
    }
    // The two extremes test the distance calculation: INT64_MAX - (-3), for example, does not fit
    // in int64_t and must not wrap round to a valid row.
    std::vector<int64_t> absent = {ids.front() - 1, ids.back() + 1, INT64_MIN, INT64_MAX};
    // Collects the ids inside the gaps, 3 and 4 for {1, 2, 5} and none for a list without gaps. It
    // visits every id in the span, so a layout with ids very far apart would make this loop slow.
    for (int64_t id = ids.front(); id < ids.back(); ++id)
      if (std::find(ids.begin(), ids.end(), id) == ids.end()) absent.push_back(id);
    for (int64_t id : absent) {
      EXPECT_FALSE(file->HasObject(id)) << id;
      EXPECT_EQ(file->GetClassID(id), -1) << id;
    }
  }
}

TEST_F(SerializedFileTest, ObjectTableMustAscendAndStayInsideTheFile) {
  SerializedFileWriter unordered(15);
  // Without this the writer would sort the rows and the file would be valid.
  unordered.PreserveRowOrder(true);
  unordered.SetTypeTrees(false);
  unordered.AddObjectBytes(2, TestAsset::kClassID, std::vector<uint8_t>(20));
  unordered.AddObjectBytes(1, TestAsset::kClassID, std::vector<uint8_t>(20));
  {
    LogCapture log;
    OpenedFile file(Write("unordered", unordered));
    EXPECT_EQ(file.result, kSerializedFileOpenFailed);
    EXPECT_TRUE(LinesContain(log, "not in ascending path-id order"));
  }
  // Sorting cannot separate two equal ids, so row order need not be preserved here. The refusal
  // shows that ids must strictly ascend.
  SerializedFileWriter duplicate(15);
  duplicate.SetTypeTrees(false);
  duplicate.AddObjectBytes(3, TestAsset::kClassID, std::vector<uint8_t>(20));
  duplicate.AddObjectBytes(3, TestAsset::kClassID, std::vector<uint8_t>(20));
  LogCapture log;
  EXPECT_EQ(OpenedFile(Write("duplicate", duplicate)).result, kSerializedFileOpenFailed);

  // The last object's bytes cut short by truncating the file and its size fields.
  SerializedFileWriter writer(15);
  writer.SetTypeTrees(false);
  writer.AddObjectBytes(1, TestAsset::kClassID, std::vector<uint8_t>(64));
  std::vector<uint8_t> bytes = ReadBytes(Write("whole", writer));
  bytes.resize(bytes.size() - 8);
  // The header's file size has to match the shortened file, or the size check would refuse it
  // first. This way the failure comes from the 64-byte object, whose range now ends 8 bytes past
  // the file.
  PutBigEndian32(bytes, 4, uint32_t(bytes.size()));
  WriteBytes(Path("cut"), bytes);
  EXPECT_EQ(OpenedFile(Path("cut")).result, kSerializedFileOpenFailed);
}

TEST_F(SerializedFileTest, PlatformAndEngineVersionAreChecked) {
  TestAsset* asset = NewAsset(1);
  SerializedFileWriter otherPlatform(15);
  otherPlatform.SetTargetPlatform(13);
  otherPlatform.AddObject(1, *asset);
  {
    LogCapture log;
    EXPECT_EQ(OpenedFile(Write("platform", otherPlatform)).result, kSerializedFileOpenFailed);
    EXPECT_TRUE(LinesContain(log, "File's Build target is: 13"));
  }
  // The version string matters when objects must be read without a stored layout. With type trees,
  // or with the builtin resources option, the same "0.9.0" that is otherwise refused opens.
  struct Case {
    const char* version;
    bool typeTrees;
    uint32_t options;
    bool opens;
  } cases[] = {
      {kSerializedFileEngineVersion, false, 0, true},
      {"0.9.0\n2", false, 0, true},
      {"0.9.0\n3", false, 0, false},
      {"0.9.0", false, 0, false},
      {"0.9.0", true, 0, true},
      {"0.9.0", false, kSerializedFileBuiltinResources, true},
  };
  for (const Case& c : cases) {
    SerializedFileWriter writer(15);
    writer.SetEngineVersion(c.version);
    writer.SetTypeTrees(c.typeTrees);
    writer.AddObject(1, *asset);
    LogCapture log;
    OpenedFile file(Write("version", writer), c.options);
    EXPECT_EQ(file.result == kSerializedFileOpenSuccess, c.opens) << c.version;
    // The message must appear exactly when the open is refused, so an accepted file that still
    // logs it fails too.
    EXPECT_EQ(LinesContain(log, "Invalid serialized file version. File: \""), !c.opens) << c.version;
  }
  SerializedFileWriter empty(15);
  // A file with no objects has nothing whose layout could differ, so even a meaningless version
  // opens without type trees.
  empty.SetEngineVersion("anything");
  empty.SetTypeTrees(false);
  EXPECT_EQ(OpenedFile(Write("empty", empty)).result, kSerializedFileOpenSuccess);
}

TEST_F(SerializedFileTest, OldFilesFindBehaviourScriptsInsideTheObjectBytes) {
  // A behaviour layout: m_Enabled (1 byte, aligned), then m_Script.
  TypeTreeFixture behaviour;
  // With the alignment after m_Enabled, m_FileID lies at byte 4 and m_PathID at byte 8, 12 bytes
  // in all. The reader needs this layout to locate the reference.
  behaviour.Add(0, "GameBehaviour", "Base", -1)
      .Add(1, "UInt8", "m_Enabled", 1, kMetaAlignBytes)
      .Add(1, "PPtr<GameScript>", "m_Script", 8)
      .Add(2, "int", "m_FileID", 4)
      .Add(2, "int", "m_PathID", 4);
  // The reference is taken from raw object bytes, so it must be swapped for big-endian files: 77
  // has to come out as 77 in both orders.
  for (ByteOrder order : {ByteOrder::kLittle, ByteOrder::kBig}) {
    SerializedFileWriter writer(10, order);
    writer.AddExternal("scripts.assets");
    ByteStreamWriter data(order);
    data.U8(1);
    data.Align4();
    data.I32(1);
    data.I32(77);
    writer.AddObjectBytes(1, 114, data.Bytes(), 114, -1, &behaviour.Tree());
    // A second object with the same script: the script table must still hold one entry, shared by
    // both.
    writer.AddObjectBytes(2, 114, data.Bytes(), 114, -1, &behaviour.Tree());
    OpenedFile file(Write("behaviours", writer));
    ASSERT_EQ(file.result, kSerializedFileOpenSuccess);
    ASSERT_EQ(file->GetScriptTypes().size(), 1u);
    EXPECT_EQ(file->GetScriptTypes()[0], (ScriptTypeReference{1, 77}));
    int32_t classID = 0;
    ScriptTypeReference script;
    MemoryLabel label;
    ASSERT_TRUE(file->GetObjectInfo(2, classID, script, label));
    EXPECT_EQ(script, (ScriptTypeReference{1, 77}));
  }
  // Bytes too short to hold the reference fail the open instead of reading the next object.
  SerializedFileWriter shortWriter(10);
  // Six bytes leave only 2 after the aligned m_Enabled, where m_Script needs 8.
  shortWriter.AddObjectBytes(1, 114, std::vector<uint8_t>(6), 114, -1, &behaviour.Tree());
  LogCapture log;
  EXPECT_EQ(OpenedFile(Write("short", shortWriter)).result, kSerializedFileOpenFailed);
  EXPECT_TRUE(LinesContain(log, "Script extraction failure"));
}

// Some stored class ids are replaced while the file opens, so GetClassID can differ from what was
// written: 243 becomes 273 and 1012 becomes 1011 unconditionally, while 114 depends on the script
// it refers to.
TEST_F(SerializedFileTest, ClassIDsAreRemappedAtOpen) {
  SerializedFileWriter writer(15);
  writer.SetTypeTrees(false);
  int32_t builtin = writer.AddExternal("library/velto default resources");
  int32_t other = writer.AddExternal("other.assets");
  // Both script types use path id 12000 and differ only in the external file. Object 1 must
  // therefore become 218 and lose its script index because of the file it points to, while object
  // 2 stays 114.
  int16_t builtinScript = writer.AddScriptType(builtin, 12000);
  int16_t otherScript = writer.AddScriptType(other, 12000);
  writer.AddObjectBytes(1, 114, std::vector<uint8_t>(8), 114, builtinScript);
  writer.AddObjectBytes(2, 114, std::vector<uint8_t>(8), 114, otherScript);
  writer.AddObjectBytes(3, 243, std::vector<uint8_t>(8));
  writer.AddObjectBytes(4, 1012, std::vector<uint8_t>(8));
  OpenedFile file(Write("remaps", writer));
  ASSERT_EQ(file.result, kSerializedFileOpenSuccess);
  EXPECT_EQ(file->GetClassID(1), 218);
  // Rows ascend by path id, so row 0 is object 1.
  EXPECT_EQ(file->GetObjects()[0].scriptTypeIndex, -1);
  EXPECT_EQ(file->GetClassID(2), 114);
  EXPECT_EQ(file->GetClassID(3), 273);
  EXPECT_EQ(file->GetClassID(4), 1011);
}

TEST_F(SerializedFileTest, ReadChoosesPlainOrSafeReadAndReportsMismatches) {
  // Stored layout of an older TestAsset: m_Value as SInt16 (aligned), no m_Scale, m_Reference.
  TypeTreeFixture older;
  older.Add(0, "TestAsset", "Base", -1)
      .Add(1, "SInt16", "m_Value", 2, kMetaAlignBytes)
      .Add(1, "PPtr<Object>", "m_Reference", 12)
      .Add(2, "int", "m_FileID", 4)
      .Add(2, "SInt64", "m_PathID", 8);
  RegisterSafeReadConversions();  // the persistent manager's constructor does this in the engine
  for (ByteOrder order : {ByteOrder::kLittle, ByteOrder::kBig}) {
    SerializedFileWriter writer(15, order);
    ByteStreamWriter data(order);
    // The stored object is 16 bytes: a 2-byte value, 2 bytes of padding, then a 4-byte file id and
    // an 8-byte path id, both zero for an empty reference.
    data.I16(-5);
    data.Align4();
    data.I32(0);
    data.I64(0);
    writer.AddObjectBytes(1, TestAsset::kClassID, data.Bytes(), TestAsset::kClassID, -1, &older.Tree());
    OpenedFile file(Write("older", writer));
    ASSERT_EQ(file.result, kSerializedFileOpenSuccess);
    // The starting values 99 and 7.0 differ from both expected ones, so -5 must come from the
    // file, and 1.0 shows that the missing field was reset, not left at 7.0.
    TestAsset* asset = NewAsset(99, 7.0f);
    LogCapture log;
    file->ReadObject(1, false, *asset);
    EXPECT_EQ(asset->m_Value, -5) << "SInt16 converts to int";
    EXPECT_EQ(asset->m_Scale, 1.0f) << "a field missing from the stored layout keeps its default";
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_EQ(file->GetTypeEntry(TestAsset::kClassID).comparisonState, TypeEntry::kDifferentLayout);
  }

  // A plain read that consumes 4 bytes fewer than stored.
  TestAsset* source = NewAsset(3);
  std::vector<uint8_t> bytes = TransferTest::Write(*source, false, kTransferPersistentFile);
  // Adds four zero bytes that the class never reads. The report must then give size - 4 as read
  // and size as expected.
  bytes.resize(bytes.size() + 4);
  SerializedFileWriter writer(15);
  // With no stored layout to compare against, the read has to be plain, and a wrong size can be
  // noticed only by counting bytes.
  writer.SetTypeTrees(false);
  writer.AddObjectBytes(1, TestAsset::kClassID, bytes);
  OpenedFile file(Write("longer", writer));
  ASSERT_EQ(file.result, kSerializedFileOpenSuccess);
  LogCapture log;
  file->ReadObject(1, true, *NewTestObject<TestAsset>());
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_NE(
      log.Lines()[0].find(FormatString("Mismatched serialization in the builtin class 'TestAsset'. (Read %d bytes "
                                       "but expected %d bytes)",
                                       int(bytes.size() - 4), int(bytes.size()))),
      std::string::npos);
}

TEST_F(SerializedFileTest, SameLayoutReadsPlainAndBuiltinFilesHideTheirObjects) {
  TestAsset* source = NewAsset(8);
  SerializedFileWriter writer(15);
  writer.AddObject(1, *source);
  OpenedFile file(Write("builtin", writer), kSerializedFileBuiltinResources);
  ASSERT_EQ(file.result, kSerializedFileOpenSuccess);
  TestAsset* asset = NewTestObject<TestAsset>();
  file->ReadObject(1, true, *asset);
  EXPECT_EQ(asset->m_Value, 8);
  // The stored layout equals that of the class, so no field conversion is needed, in contrast to
  // kDifferentLayout in the previous test.
  EXPECT_EQ(file->GetTypeEntry(TestAsset::kClassID).comparisonState, TypeEntry::kSameLayout);
  // The flags, all six low bits, come from opening the file with kSerializedFileBuiltinResources;
  // the test sets none on the source object.
  EXPECT_EQ(asset->GetHideFlags(), 0x3Fu);
}
