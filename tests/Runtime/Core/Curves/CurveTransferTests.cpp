/*
 * Checks the stored form of gradients, animation curves and spherical harmonics by writing a
 * value, comparing the bytes or the type tree with hand-built expectations, and reading the data
 * back. Plain reads take the bytes in their fixed order, while safe reads also take a tree that
 * describes the stored layout and match fields by name. A tree and its bytes must therefore agree
 * in field order and size, whether they come from TransferTest or from a fixture. Several reads go
 * into objects that already hold other values, which shows what a read replaces and what it
 * leaves.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/Curves/AnimationCurve.h"
#include "Runtime/Core/Curves/Gradient.h"
#include "Runtime/Core/Math/SphericalHarmonicsL2.h"
#include "tests/TestSupport/Serialization/ByteStreamWriter.h"
#include "tests/TestSupport/Serialization/TransferHelpers.h"
#include "tests/TestSupport/Serialization/TypeTreeBlobWriter.h"

namespace {
// Times such as 0x1234 and 0xABCD change when their bytes are reversed (0x1234 becomes 0x3412), so
// a missed swap shows up. 65535 reads the same in both orders and can't reveal one.
Gradient SampleGradient() {
  Gradient g;
  g.m_NumColorKeys = 3;
  g.m_NumAlphaKeys = 2;
  g.m_Keys[0] = ColorRGBA32(0x11, 0x22, 0x33, 0x44);
  g.m_Keys[1] = ColorRGBA32(0x55, 0x66, 0x77, 0x88);
  g.m_Keys[2] = ColorRGBA32(0x99, 0xAA, 0xBB, 0xCC);
  g.m_ColorTimes[1] = 0x1234;
  g.m_ColorTimes[2] = 65535;
  g.m_AlphaTimes[1] = 0xABCD;
  return g;
}

// Compares all eight slots, beyond the key counts too, because unused slots are stored as well.
void ExpectSameGradient(const Gradient& a, const Gradient& b) {
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(a.m_Keys[i], b.m_Keys[i]) << i;
    EXPECT_EQ(a.m_ColorTimes[i], b.m_ColorTimes[i]) << i;
    EXPECT_EQ(a.m_AlphaTimes[i], b.m_AlphaTimes[i]) << i;
  }
  EXPECT_EQ(a.m_NumColorKeys, b.m_NumColorKeys);
  EXPECT_EQ(a.m_NumAlphaKeys, b.m_NumAlphaKeys);
}

// The stored layout of the stream written on a device of either byte order.
std::vector<uint8_t> ExpectedGradientBytes(const Gradient& g, ByteOrder order) {
  ByteStreamWriter w(order);
  for (const ColorRGBA32& key : g.m_Keys) {  // the four bytes in memory order, in either order
    w.U8(key.r);
    w.U8(key.g);
    w.U8(key.b);
    w.U8(key.a);
  }
  for (uint16_t t : g.m_ColorTimes) w.U16(t);
  for (uint16_t t : g.m_AlphaTimes) w.U16(t);
  w.U8(g.m_NumColorKeys);
  w.U8(g.m_NumAlphaKeys);
  // Two zero bytes pad the 66 bytes of fields (32 for keys, 16 + 16 for times, 2 for counts) to
  // 68.
  w.U8(0);
  w.U8(0);
  return w.Bytes();
}

// An older stored form: only the first two keys, colour times and the colour-key count.
struct PartialGradient {
  ColorRGBA32 key0{1, 2, 3, 4}, key1{5, 6, 7, 8};
  uint16_t ctime0 = 100, ctime1 = 200;
  uint8_t count = 1;
  static const char* GetTypeString() { return "GradientNEW"; }
  template <class T>
  void Transfer(T& t) {
    // These names have to equal the ones Gradient uses, since the safe read pairs fields by name
    // and not by position.
    t.Transfer(key0, "key0", kMetaReferenceField);
    t.Transfer(key1, "key1", kMetaReferenceField);
    t.Transfer(ctime0, "ctime0", kMetaReferenceField);
    t.Transfer(ctime1, "ctime1", kMetaReferenceField);
    t.Transfer(count, "m_NumColorKeys", kMetaReferenceField);
    t.Align();
  }
};
}  // namespace

TEST(GradientTransfer, WritesSixtyEightBytesAndReadsThemBackInEitherByteOrder) {
  Gradient g = SampleGradient();
  const std::vector<uint8_t> native = TransferTest::Write(g);
  // Write without a swap flag uses the host's byte order, so this comparison expects a
  // little-endian host.
  EXPECT_EQ(native, ExpectedGradientBytes(g, ByteOrder::kLittle));
  ASSERT_EQ(native.size(), 68u);

  Gradient back;
  // The result of 68 shows that the read consumes the two padding bytes too, so data stored after
  // a gradient would start at the right place.
  EXPECT_EQ(TransferTest::Read(back, native), 68u);
  ExpectSameGradient(back, g);

  // Data of the other byte order: times reversed, key bytes in stream order.
  const std::vector<uint8_t> swapped = ExpectedGradientBytes(g, ByteOrder::kBig);
  Gradient fromSwapped;
  EXPECT_EQ(TransferTest::Read(fromSwapped, swapped, true), 68u);
  ExpectSameGradient(fromSwapped, g);
}

TEST(GradientTransfer, ReadsRepairTooFewKeys) {
  Gradient g = SampleGradient();
  g.m_NumColorKeys = 1;
  g.m_NumAlphaKeys = 0;
  // Key 0's alpha now differs from key 1's 0x88, so copying it during the alpha repair can be
  // seen.
  g.m_Keys[0].a = 0x77;
  std::vector<uint8_t> bytes = TransferTest::Write(g);
  Gradient back;
  TransferTest::Read(back, bytes);
  EXPECT_EQ(back.m_NumColorKeys, 2);
  EXPECT_EQ(back.m_NumAlphaKeys, 2);
  // Both repairs meet in this key: the colour repair copies 11 22 33 from key 0 and the alpha
  // repair copies 77.
  EXPECT_EQ(back.m_Keys[1], ColorRGBA32(0x11, 0x22, 0x33, 0x77));
  EXPECT_EQ(back.m_ColorTimes[0], 0);
  // The repair replaces the stored time 0x1234, so the two remaining keys span the whole range.
  EXPECT_EQ(back.m_ColorTimes[1], 65535);
  EXPECT_EQ(back.m_AlphaTimes[1], 65535);

  // Offset 64 comes after 32 bytes of keys and two 16-byte blocks of times.
  bytes[64] = 200;  // a colour-key count beyond the eight slots
  TransferTest::Read(back, bytes);
  EXPECT_EQ(back.m_NumColorKeys, 8);
}

TEST(GradientTransfer, TypeTreeNamesEveryFieldWithMetaOneAndAlignsAtTheEnd) {
  Gradient g;
  TypeTree tree = TransferTest::BuildTree(g);
  TypeTreeIterator root = tree.Root();
  EXPECT_STREQ(root.GetTypeName(), "GradientNEW");
  EXPECT_EQ(root.Node().m_MetaFlag & kMetaAnyChildAligned, kMetaAnyChildAligned);

  // Listed in stream order: eight keys, eight colour times, eight alpha times, then the two
  // counts. The index ranges below (under 8, under 24, the rest) depend on this order.
  const char* names[26] = {"key0",   "key1",   "key2",   "key3",           "key4",          "key5",   "key6",
                           "key7",   "ctime0", "ctime1", "ctime2",         "ctime3",        "ctime4", "ctime5",
                           "ctime6", "ctime7", "atime0", "atime1",         "atime2",        "atime3", "atime4",
                           "atime5", "atime6", "atime7", "m_NumColorKeys", "m_NumAlphaKeys"};
  int i = 0;
  for (TypeTreeIterator child = root.FirstChild(); child; child = child.NextSibling(), ++i) {
    // Stops before names[i] would be read past its end if the tree has extra children. Too few
    // children are caught by the count after the loop.
    ASSERT_LT(i, 26);
    EXPECT_STREQ(child.GetName(), names[i]);
    EXPECT_EQ(child.Node().m_MetaFlag & kMetaReferenceField, kMetaReferenceField) << names[i];
    const char* type = i < 8 ? "ColorRGBA" : i < 24 ? "UInt16" : "UInt8";
    EXPECT_STREQ(child.GetTypeName(), type) << names[i];
    EXPECT_EQ(child.Node().m_ByteSize, i < 8 ? 4 : i < 24 ? 2 : 1) << names[i];
    // The last count alone carries the align flag, which accounts for the two padding bytes at the
    // end of the stream.
    EXPECT_EQ((child.Node().m_MetaFlag & kMetaAlignBytes) != 0, i == 25) << names[i];
  }
  EXPECT_EQ(i, 26);
  TypeTreeIterator key = root.FindPath("key3");
  EXPECT_EQ(key.Node().m_Version, 2);
  TypeTreeIterator rgba = root.FindPath("key3.rgba");
  // The tree describes a colour as one four-byte integer, yet its bytes stay in r, g, b, a order
  // in streams of either byte order. A swapped read must therefore not reverse this integer as it
  // does the times.
  EXPECT_STREQ(rgba.GetTypeName(), "unsigned int");
  EXPECT_EQ(rgba.Node().m_MetaFlag, kMetaReferenceField);
}

TEST(GradientTransfer, SafeReadFindsFieldsByNameAndLeavesMissingOnesAlone) {
  Gradient g = SampleGradient();
  const TypeTree tree = TransferTest::BuildTree(g);
  for (bool swapped : {false, true}) {
    const std::vector<uint8_t> bytes = ExpectedGradientBytes(g, swapped ? ByteOrder::kBig : ByteOrder::kLittle);
    Gradient back;
    // One tree serves both byte orders; the swap is requested by the flag alone.
    TransferTest::SafeRead(back, tree, bytes, swapped ? kTransferSwapEndianness : 0);
    ExpectSameGradient(back, g);
  }

  PartialGradient old;
  const TypeTree oldTree = TransferTest::BuildTree(old);
  const std::vector<uint8_t> oldBytes = TransferTest::Write(old);
  // Starting from the sample and not from a default gradient makes untouched fields recognisable.
  Gradient back = SampleGradient();
  TransferTest::SafeRead(back, oldTree, oldBytes);
  EXPECT_EQ(back.m_Keys[0], ColorRGBA32(1, 2, 3, 4));
  EXPECT_EQ(back.m_Keys[2], SampleGradient().m_Keys[2]);  // not stored: unchanged
  EXPECT_EQ(back.m_AlphaTimes[1], 0xABCD);
  // The stored count of 1 is repaired: key 1 takes key 0's colour, times 0 and 65535.
  EXPECT_EQ(back.m_NumColorKeys, 2);
  // Key 1 was stored as 5, 6, 7, 8. The colour repair overwrites the first three channels and
  // keeps alpha 8; the alpha count is not stored, stays at the sample's 2 and needs no repair.
  EXPECT_EQ(back.m_Keys[1], ColorRGBA32(1, 2, 3, 8));
  EXPECT_EQ(back.m_ColorTimes[0], 0);
  EXPECT_EQ(back.m_ColorTimes[1], 65535);
}

TEST(GradientTransfer, KeyStoredAsFloatColourIsEnteredButLeftUnchanged) {
  // This key has four float children, 16 bytes in total, and no rgba child for the safe read to
  // match.
  TypeTreeFixture f;
  f.Add(0, "GradientNEW", "Base", -1)
      .Add(1, "ColorRGBA", "key0", 16, kMetaReferenceField)
      .Add(2, "float", "r", 4)
      .Add(2, "float", "g", 4)
      .Add(2, "float", "b", 4)
      .Add(2, "float", "a", 4)
      .Add(1, "UInt16", "ctime0", 2, kMetaReferenceField);
  ByteStreamWriter w;
  for (int i = 0; i < 4; ++i) w.F32(0.5f);
  w.U16(777);
  Gradient back;
  TransferTest::SafeRead(back, f.Tree(), w.Bytes());
  EXPECT_EQ(back.m_Keys[0], ColorRGBA32(255, 255, 255, 255));
  // Reading 777 proves that the 16 bytes of the unmatched key were stepped over. The default count
  // of two colour keys means no repair resets this time to 0.
  EXPECT_EQ(back.m_ColorTimes[0], 777);
}

TEST(AnimationCurveTransfer, RoundTripAndTypeTreeOfVersionTwo) {
  AnimationCurve curve;
  curve.AddKey(Keyframe(0, 1, 0.5f, -0.5f));
  curve.AddKey(Keyframe(2, 3, 1, 2));
  curve.SetPreInfinity(kInternalRepeat);
  curve.SetPostInfinity(kInternalPingPong);
  curve.SetRotationOrder(kOrderXYZ);

  const std::vector<uint8_t> bytes = TransferTest::Write(curve);
  ByteStreamWriter w;
  // The stream starts with the key count, followed by 16 bytes per key: time, value, in slope, out
  // slope. Three 32-bit integers end it, for 4 + 32 + 12 = 48 bytes.
  w.I32(2);
  for (float f : {0.0f, 1.0f, 0.5f, -0.5f, 2.0f, 3.0f, 1.0f, 2.0f}) w.F32(f);
  w.I32(1);
  w.I32(0);
  w.I32(0);
  EXPECT_EQ(bytes, w.Bytes());

  AnimationCurve back;
  // A single key of value 100 gives the read something to replace: keys that were appended would
  // make the count 3, and a stale cache would still return 100 at time 1.
  back.AddKey(Keyframe(0, 100));
  EXPECT_EQ(back.Evaluate(1.0f), 100.0f);  // fills the cache
  TransferTest::Read(back, bytes);
  ASSERT_EQ(back.GetKeyCount(), 2u);
  EXPECT_EQ(back.GetPreInfinity(), kInternalRepeat);
  EXPECT_EQ(back.GetPostInfinity(), kInternalPingPong);
  EXPECT_EQ(back.GetRotationOrder(), kOrderXYZ);
  EXPECT_FLOAT_EQ(back.Evaluate(1.0f), curve.Evaluate(1.0f));  // the read dropped the old cache

  for (bool swapped : {false, true}) {
    AnimationCurve other;
    TransferTest::Read(other, TransferTest::Write(curve, swapped), swapped);
    ASSERT_EQ(other.GetKeyCount(), 2u);
    // This is the last float of the last key, so it is right only if the whole key array was read
    // in step.
    EXPECT_EQ(other.GetKey(1).outSlope, 2.0f);
  }

  const TypeTree tree = TransferTest::BuildTree(curve);
  EXPECT_EQ(tree.Root().Node().m_Version, 2);
  const TypeTreeIterator keys = tree.Root().FindPath("m_Curve");
  EXPECT_STREQ(keys.GetTypeName(), "vector");
  EXPECT_EQ(keys.Node().m_MetaFlag, kMetaReferenceField);
  const TypeTreeIterator data = tree.Root().FindPath("m_Curve.Array.data");
  EXPECT_STREQ(data.GetTypeName(), "Keyframe");
  EXPECT_EQ(data.Node().m_ByteSize, 16);
  EXPECT_EQ(data.Node().m_MetaFlag, 0u);
  EXPECT_STREQ(data.FirstChild().NextSibling().NextSibling().GetName(), "inSlope");
  for (const char* name : {"m_PreInfinity", "m_PostInfinity", "m_RotationOrder"}) {
    const TypeTreeIterator field = tree.Root().FindPath(name);
    EXPECT_STREQ(field.GetTypeName(), "int") << name;
    EXPECT_EQ(field.Node().m_MetaFlag, kMetaReferenceField) << name;
  }
  // Each stored item is four bytes wide or a multiple of that, so no node needs alignment.
  for (const TypeTreeNode& node : tree.Nodes()) EXPECT_EQ(node.m_MetaFlag & kMetaAlignBytes, 0u);

  // A stored curve without a rotation order keeps the curve's own.
  TypeTreeFixture f;
  // The key's fields sit at depth 4 because the array's element node, the "data" in
  // m_Curve.Array.data, takes depth 3.
  f.Add(0, "AnimationCurve", "Base", -1, 0, false, 2)
      .Add(1, "vector", "m_Curve", -1, kMetaReferenceField)
      .AddArray(2, "Array", "Keyframe", 16)
      .Add(4, "float", "time", 4)
      .Add(4, "float", "value", 4)
      .Add(4, "float", "inSlope", 4)
      .Add(4, "float", "outSlope", 4)
      .Add(1, "int", "m_PostInfinity", 4, kMetaReferenceField);
  ByteStreamWriter s;
  // One key of four floats and one integer: the order must follow the fixture's tree, where
  // m_PostInfinity comes directly after the keys.
  s.I32(1);
  for (float v : {5.0f, 6.0f, 0.0f, 0.0f}) s.F32(v);
  s.I32(kInternalRepeat);
  AnimationCurve safe;
  safe.SetRotationOrder(kOrderYXZ);
  TransferTest::SafeRead(safe, f.Tree(), s.Bytes());
  ASSERT_EQ(safe.GetKeyCount(), 1u);
  EXPECT_EQ(safe.GetKey(0).value, 6.0f);
  EXPECT_EQ(safe.GetPostInfinity(), kInternalRepeat);
  // The pre-infinity mode is not stored either, so the value of a fresh curve remains.
  EXPECT_EQ(safe.GetPreInfinity(), kInternalClamp);
  EXPECT_EQ(safe.GetRotationOrder(), kOrderYXZ);
}

TEST(SphericalHarmonicsTransfer, TwentySevenPaddedNamesInMemoryOrder) {
  SphericalHarmonicsL2 sh;
  // Multiples of 0.5 are exact in a float, so the round trip can be compared for equality.
  for (int i = 0; i < 27; ++i) sh[i] = float(i) * 0.5f;
  const std::vector<uint8_t> bytes = TransferTest::Write(sh);
  ASSERT_EQ(bytes.size(), 108u);
  SphericalHarmonicsL2 back;
  // Clearing the target first means that a match with sh has to come from the read.
  back.SetZero();
  TransferTest::Read(back, bytes);
  EXPECT_EQ(back, sh);

  const TypeTree tree = TransferTest::BuildTree(sh);
  EXPECT_STREQ(tree.Root().GetTypeName(), "SphericalHarmonicsL2");
  TypeTreeIterator child = tree.Root().FirstChild();
  // Indices are padded with a space to two characters, and paths must use the same form: "sh[ 9]",
  // not "sh[9]".
  EXPECT_STREQ(child.GetName(), "sh[ 0]");
  for (int i = 0; i < 10; ++i) child = child.NextSibling();
  EXPECT_STREQ(child.GetName(), "sh[10]");
  EXPECT_STREQ(tree.Root().FindPath("sh[ 9]").NextSibling().GetName(), "sh[10]");
  EXPECT_STREQ(tree.Root().FindPath("sh[26]").GetTypeName(), "float");
}
