/*
 * Reads data stored under one type tree into classes with a different layout. The tests take a
 * tree from an older class or build it node by node, encode matching bytes, and run a
 * SafeReadTransfer that looks up fields by name and converts their values or leaves the field as
 * it was. Converters live in a shared registry, so the fixture fills it before a test body and
 * clears it afterwards. Field renames must be registered before the read that needs them. One test
 * drives BeginField and EndField by hand to pin their result codes and pairing.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "Runtime/Serialization/SafeReadRegistries.h"
#include "tests/Runtime/Serialization/SerializationTestTypes.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/Serialization/ByteStreamWriter.h"
#include "tests/TestSupport/Serialization/TransferHelpers.h"
#include "tests/TestSupport/Serialization/TypeTreeBlobWriter.h"

namespace {

// An older layout of "Player" and the current one: renamed, added, removed, retyped and
// reordered fields.
struct PlayerV1 {
  int32_t m_Health = 0;
  CoreString m_Nick;
  float m_Removed = 0;
  int32_t m_Speed = 0;
  uint8_t m_Alive = 0;
  std::vector<int32_t> m_Scores;
  std::vector<CoreString> m_Titles;
  static const char* GetTypeString() { return "Player"; }
  template <class TransferFunction>
  void Transfer(TransferFunction& t) {
    t.Transfer(m_Health, "m_Health");
    t.Transfer(m_Nick, "m_Nick");
    t.Align();
    t.Transfer(m_Removed, "m_Removed");
    t.Transfer(m_Speed, "m_Speed");
    t.Transfer(m_Alive, "m_Alive");
    t.Align();
    t.Transfer(m_Scores, "m_Scores");
    t.Transfer(m_Titles, "m_Titles");
    t.Align();
  }
};

// The initial values differ from what OldPlayer stores, so a field that was skipped can be told
// from one that was read.
struct PlayerV2 {
  CoreString m_Name = "unnamed";
  int32_t m_Health = -1;
  float m_Speed = 0;
  bool m_Alive = false;
  float m_Added = 7.5f;
  std::vector<int64_t> m_Scores;
  std::vector<CoreString> m_Titles;
  static const char* GetTypeString() { return "Player"; }
  template <class TransferFunction>
  void Transfer(TransferFunction& t) {
    t.Transfer(m_Name, "m_Name");
    t.Align();
    t.Transfer(m_Health, "m_Health");
    t.Transfer(m_Speed, "m_Speed");
    t.Transfer(m_Alive, "m_Alive");
    t.Align();
    t.Transfer(m_Added, "m_Added");
    t.Transfer(m_Scores, "m_Scores");
    t.Transfer(m_Titles, "m_Titles");
    t.Align();
  }
};

// The values sit at conversion edges: 9 is a true that is not 1, -1 and 2147483647 show sign and
// range when widened, and the empty title puts a zero length between two others.
PlayerV1 OldPlayer() {
  PlayerV1 p;
  p.m_Health = 250;
  p.m_Nick = "Ravel";
  p.m_Removed = 3.25f;
  p.m_Speed = -12;
  p.m_Alive = 9;
  p.m_Scores = {-1, 2, 2147483647};
  p.m_Titles = {"first", "", "third one"};
  return p;
}

class SafeRead : public ::testing::Test {
 protected:
  void SetUp() override { RegisterSafeReadConversions(); }
  void TearDown() override { ClearSafeReadConverters(); }
};

// Reads a value of `bytes` stored as `storedType` into a field of type T.
template <class T>
T ConvertStored(const char* storedType, int32_t storedSize, const std::vector<uint8_t>& bytes, bool swapped,
                T initial) {
  TypeTreeFixture f;
  f.Add(0, "Holder", "Base", storedSize).Add(1, storedType, "v", storedSize);
  Holder<T> holder;
  // Comes back unchanged when no conversion runs, so a check that expects none passes something
  // distinctive, such as 42.
  holder.v = initial;
  TransferTest::SafeRead(holder, f.Tree(), bytes, swapped ? kTransferSwapEndianness : 0);
  return holder.v;
}

template <class T>
std::vector<uint8_t> Encode(T value, ByteOrder order) {
  ByteStreamWriter w(order);
  uint64_t bits = 0;
  // Puts the value in the low bytes of bits, which holds on a little-endian host. The one write
  // that matches sizeof(T) then emits them in the chosen order: 1.5f becomes 0x3FC00000.
  memcpy(&bits, &value, sizeof(T));
  if constexpr (sizeof(T) == 1) w.U8(uint8_t(bits));
  if constexpr (sizeof(T) == 2) w.U16(uint16_t(bits));
  if constexpr (sizeof(T) == 4) w.U32(uint32_t(bits));
  if constexpr (sizeof(T) == 8) w.U64(bits);
  return w.Bytes();
}

}  // namespace

TEST_F(SafeRead, OlderLayoutReadsWithRenamesConversionsAndDefaults) {
  RegisterRenamedSerializedField("Player", "m_Nick", "m_Name");
  PlayerV1 old = OldPlayer();
  TypeTree stored = TransferTest::BuildTree(old);
  for (bool swapped : {false, true}) {
    SCOPED_TRACE(swapped ? "other byte order" : "device byte order");
    std::vector<uint8_t> bytes = TransferTest::Write(old, swapped);
    PlayerV2 now;
    uint64_t consumed = TransferTest::SafeRead(now, stored, bytes, swapped ? kTransferSwapEndianness : 0);
    EXPECT_EQ(now.m_Name, CoreString("Ravel")) << "renamed, and asked for before the fields stored ahead of it";
    EXPECT_EQ(now.m_Health, 250);
    EXPECT_EQ(now.m_Speed, -12.0f) << "int read as float";
    EXPECT_TRUE(now.m_Alive) << "UInt8 9 read as bool";
    EXPECT_EQ(now.m_Added, 7.5f) << "not stored: keeps its value";
    EXPECT_EQ(now.m_Scores, (std::vector<int64_t>{-1, 2, 2147483647})) << "int elements widened to SInt64";
    EXPECT_EQ(now.m_Titles, old.m_Titles) << "variable-size elements in order";
    EXPECT_LE(consumed, bytes.size());
  }
}

TEST_F(SafeRead, ConversionsFollowTwosComplementTruncation) {
  // Pins the size of the registered table; adding or dropping a conversion means changing this
  // number.
  EXPECT_EQ(GetSafeReadConverterCount(), 75u);
  for (bool swapped : {false, true}) {
    SCOPED_TRACE(swapped ? "other byte order" : "device byte order");
    ByteOrder order = swapped ? ByteOrder::kBig : ByteOrder::kLittle;
    EXPECT_EQ(ConvertStored<uint32_t>("int", 4, Encode<int32_t>(-1, order), swapped, 0), 0xFFFFFFFFu);
    // The source type decides the widening: a signed -1 fills the upper half with ones, while the
    // unsigned value in the next check gets zeros.
    EXPECT_EQ(ConvertStored<uint64_t>("int", 4, Encode<int32_t>(-1, order), swapped, 0), 0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(ConvertStored<int64_t>("unsigned int", 4, Encode<uint32_t>(0xFFFFFFFFu, order), swapped, 0),
              int64_t(0xFFFFFFFF));
    EXPECT_EQ(ConvertStored<int32_t>("SInt8", 1, Encode<int8_t>(-1, order), swapped, 0), -1);
    EXPECT_EQ(ConvertStored<int32_t>("UInt8", 1, Encode<uint8_t>(255, order), swapped, 0), 255);
    EXPECT_EQ(ConvertStored<bool>("UInt8", 1, Encode<uint8_t>(2, order), swapped, false), true);
    EXPECT_EQ(ConvertStored<bool>("int", 4, Encode<int32_t>(0, order), swapped, true), false);
    // Narrowing keeps the low 32 bits, so the high 1 disappears and the low 1 stays.
    EXPECT_EQ(ConvertStored<int32_t>("UInt64", 8, Encode<uint64_t>(0x100000001ull, order), swapped, 0), 1);
    EXPECT_EQ(ConvertStored<int32_t>("unsigned int", 4, Encode<uint32_t>(0x80000000u, order), swapped, 0), INT_MIN);
    EXPECT_EQ(ConvertStored<uint16_t>("SInt16", 2, Encode<int16_t>(-2, order), swapped, 0), 0xFFFE);
    EXPECT_EQ(ConvertStored<int16_t>("UInt16", 2, Encode<uint16_t>(0x8000, order), swapped, 0), -32768);
    // 300 is 0x12C, whose low byte 0x2C is 44. In the next check 200 is 0xC8, which as a signed
    // byte is 200 - 256 = -56.
    EXPECT_EQ(ConvertStored<uint8_t>("int", 4, Encode<int32_t>(300, order), swapped, 0), 44);
    EXPECT_EQ(ConvertStored<int8_t>("int", 4, Encode<int32_t>(200, order), swapped, 0), -56);
    EXPECT_EQ(ConvertStored<int64_t>("bool", 1, Encode<uint8_t>(1, order), swapped, 0), 1);
    EXPECT_EQ(ConvertStored<float>("int", 4, Encode<int32_t>(-3, order), swapped, 0), -3.0f);
    EXPECT_EQ(ConvertStored<double>("float", 4, Encode<float>(1.5f, order), swapped, 0), 1.5);
    EXPECT_EQ(ConvertStored<float>("double", 8, Encode<double>(0.25, order), swapped, 0), 0.25f);
    EXPECT_TRUE(std::isinf(ConvertStored<float>("double", 8, Encode<double>(1e300, order), swapped, 0)));
    EXPECT_EQ(ConvertStored<int32_t>("SInt64", 8, Encode<int64_t>(5, order), swapped, 42), 42)
        << "a stored SInt64 has no converter: the field keeps its value";
    EXPECT_EQ(ConvertStored<int32_t>("float", 4, Encode<float>(5, order), swapped, 42), 42);
  }
}

TEST_F(SafeRead, ArrayCountStoredUnderAnotherTypeAndContainerTypesIgnored) {
  TypeTreeFixture f;
  f.Add(0, "Holder", "Base", -1).Add(1, "vector", "v", -1);
  // The Array node calls itself staticvector and its count is unsigned; the first word, 3, must
  // still count the ints that follow.
  f.Add(2, "staticvector", "Array", -1, 0, true).Add(3, "unsigned int", "size", 4).Add(3, "int", "data", 4);
  ByteStreamWriter w;
  w.U32(3);
  w.I32(10);
  w.I32(-20);
  w.I32(30);
  Holder<std::vector<int32_t>> holder;
  TransferTest::SafeRead(holder, f.Tree(), w.Bytes());
  EXPECT_EQ(holder.v, (std::vector<int32_t>{10, -20, 30}));
}

TEST_F(SafeRead, RootNameMismatchIsLoggedAndReadAnyway) {
  TypeTreeFixture f;
  // Only the root's name is off; its type and the field v match, so the value can still be read
  // after the message.
  f.Add(0, "Holder", "NotBase", 4).Add(1, "int", "v", 4);
  ByteStreamWriter w;
  w.I32(77);
  LogCapture log;
  Holder<int32_t> holder;
  TransferTest::SafeRead(holder, f.Tree(), w.Bytes());
  EXPECT_EQ(holder.v, 77);
  EXPECT_TRUE(log.Contains("name != m_OldBaseType.Name ()"));
}

TEST_F(SafeRead, BeginFieldResultsAndForcedTypes) {
  TypeTreeFixture f;
  f.Add(0, "T", "Base", -1)
      .Add(1, "int", "flat", 4)
      .Add(1, "int", "padded", 4, kMetaAlignBytes)
      .Add(1, "Other", "thing", 8)
      .Add(2, "int", "a", 4)
      .Add(2, "int", "b", 4)
      .AddArray(1, "list", "int", 4);
  ByteStreamWriter w;
  // Five words cover flat at 0, padded at 4, the two ints of thing at 8 and 12, and the count of
  // list at 16. The elements of list are left out because the test opens it without reading them.
  for (int i = 0; i < 5; ++i) w.I32(i);
  SerializedByteBuffer buffer = TransferTest::ToBuffer(w.Bytes());
  MemoryCacheReader reader(buffer);
  SafeReadTransfer t;
  t.SetupReading(f.Tree(), &reader, 0, buffer.size(), 0);
  SafeReadConverter converter = nullptr;
  ASSERT_EQ(t.BeginField("Base", "T", &converter, true), 1);
  EXPECT_EQ(t.BeginField("flat", "int", &converter, false), SafeReadTransfer::kFastReadable);
  t.EndField();
  // Same type as flat, but the alignment flag rules out the fast path.
  EXPECT_EQ(t.BeginField("padded", "int", &converter, false), SafeReadTransfer::kMatchesType);
  t.EndField();
  EXPECT_EQ(t.BeginField("thing", "Mine", &converter, false), SafeReadTransfer::kNeedsConversion);
  // The type names differ and no conversion from Other to Mine is registered, so the caller gets a
  // result but nothing to call. The field is open all the same and needs its EndField.
  EXPECT_EQ(converter, nullptr);
  t.EndField();
  // With the last argument true the stored type name is not held against the field, and two plain
  // ints qualify for the fast path.
  EXPECT_EQ(t.BeginField("thing", "Mine", &converter, true), SafeReadTransfer::kFastReadable);
  EXPECT_EQ(t.GetCurrentPosition(), 8);
  t.EndField();
  EXPECT_TRUE(t.DidReadLastField());
  // Nothing was opened, so no EndField follows and Base stays the current field.
  EXPECT_EQ(t.BeginField("missing", "int", &converter, false), SafeReadTransfer::kNotFound);
  EXPECT_FALSE(t.DidReadLastField());
  EXPECT_EQ(t.BeginField("list", "Array", &converter, false), SafeReadTransfer::kMatchesType);
  t.EndField();
  t.EndField();
  t.FinishReading();
}

TEST_F(SafeRead, RenamedFieldsOfTheRegistry) {
  RegisterRenamedSerializedField("PhysicsManager", "m_BounceTreshold", "m_BounceThreshold");
  const RenamedFieldSet* set = LookupRenamedField(GetRenamedFieldRegistry(), "PhysicsManager", "m_BounceThreshold");
  ASSERT_NE(set, nullptr);
  EXPECT_TRUE(set->Contains("m_BounceTreshold"));
  EXPECT_EQ(LookupRenamedField(GetRenamedFieldRegistry(), "PhysicsManager", "m_Other"), nullptr);

  // Has no Transfer method: the test opens the root itself and transfers the single field by hand.
  struct Manager {
    float m_BounceThreshold = 0;
    static const char* GetTypeString() { return "PhysicsManager"; }
  };
  TypeTreeFixture f;
  f.Add(0, "PhysicsManager", "Base", 4).Add(1, "float", "m_BounceTreshold", 4);
  ByteStreamWriter w;
  w.F32(2.5f);
  SerializedByteBuffer buffer = TransferTest::ToBuffer(w.Bytes());
  MemoryCacheReader reader(buffer);
  SafeReadTransfer t;
  t.SetupReading(f.Tree(), &reader, 0, buffer.size(), 0);
  Manager m;
  t.BeginField("Base", Manager::GetTypeString(), nullptr, true);
  t.Transfer(m.m_BounceThreshold, "m_BounceThreshold");
  t.EndField();
  t.FinishReading();
  EXPECT_EQ(m.m_BounceThreshold, 2.5f);
}

TEST_F(SafeRead, CorruptCountsAndPositionsStayInsideTheData) {
  TypeTreeFixture f;
  f.Add(0, "Holder", "Base", -1).Add(1, "vector", "v", -1).AddArray(2, "Array", "string", -1);
  // Node 4 is the element of the array: Holder is 0, vector 1, Array 2, its size 3 and its data 4.
  f.Tree().Nodes()[4].m_ByteSize = -1;
  // The string element as a nested array (its own "Array").
  f.Add(4, "Array", "Array", -1, 0, true).Add(5, "int", "size", 4).Add(5, "char", "data", 1);
  ByteStreamWriter w;
  w.I32(2);
  w.I32(0x7FFFFFF0);  // first string claims far more bytes than there are
  w.Raw("abc", 3);
  LogCapture log;
  Holder<std::vector<CoreString>> holder;
  TransferTest::SafeRead(holder, f.Tree(), w.Bytes());
  // The count of 2 fits in the seven bytes behind it, so the vector is sized; the first string
  // then asks for 0x7FFFFFF0 bytes with three left and stays empty.
  ASSERT_EQ(holder.v.size(), 2u);
  EXPECT_TRUE(holder.v[0].empty());
  EXPECT_TRUE(log.Contains("corrupted"));

  ByteStreamWriter huge;
  huge.I32(0x7FFFFFFF);
  Holder<std::vector<CoreString>> many;
  TransferTest::SafeRead(many, f.Tree(), huge.Bytes());
  EXPECT_TRUE(many.v.empty()) << "a count beyond the remaining bytes sizes nothing";
}
