/*
 * Checks how a StreamedResource is stored, read back and turned into a path. Clip gives the
 * transfer helpers a root to walk; its bytes are compared with hand-written ones, and its tree is
 * inspected node by node. A second, hand-built tree with a narrower and a missing field then goes
 * through the safe reader, for which converters are registered and cleared inside the test. The
 * last test covers equality and the sources that resolve or are refused.
 */
#include <gtest/gtest.h>

#include "Runtime/Serialization/SafeReadRegistries.h"
#include "Runtime/Serialization/StreamedResource.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/Serialization/ByteStreamWriter.h"
#include "tests/TestSupport/Serialization/TransferHelpers.h"
#include "tests/TestSupport/Serialization/TypeTreeBlobWriter.h"

namespace {
struct Clip {
  StreamedResource m_Resource;
  static const char* GetTypeString() { return "AudioClip"; }
  template <class TransferFunction>
  void Transfer(TransferFunction& t) {
    t.Transfer(m_Resource, "m_Resource");
  }
};
}  // namespace

TEST(StreamedResource, BinaryLayoutInBothByteOrders) {
  Clip clip;
  clip.m_Resource.m_Source = "a.res";
  clip.m_Resource.m_Offset = 0x0102030405060708ull;
  clip.m_Resource.m_Size = 4096;
  for (ByteOrder order : {ByteOrder::kLittle, ByteOrder::kBig}) {
    bool swapped = order == ByteOrder::kBig;
    ByteStreamWriter w(order);
    w.LengthPrefixed("a.res");
    // Length and text take 4 + 5 = 9 bytes, so three zeros bring m_Offset to 12. The explicit
    // count matters, because as a C string this literal is empty.
    w.Raw("\0\0\0", 3);
    w.U64(0x0102030405060708ull);
    w.U64(4096);
    std::vector<uint8_t> bytes = TransferTest::Write(clip, swapped);
    EXPECT_EQ(bytes, w.Bytes());
    Clip back;
    TransferTest::Read(back, bytes, swapped);
    EXPECT_TRUE(back.m_Resource == clip.m_Resource);
  }
}

TEST(StreamedResource, TypeTreeAndSafeReadWithAMissingField) {
  Clip clip;
  TypeTree tree = TransferTest::BuildTree(clip);
  TypeTreeIterator source = tree.Root().FindPath("m_Resource.m_Source");
  ASSERT_TRUE(source);
  EXPECT_STREQ(source.GetTypeName(), "string");
  EXPECT_EQ(source.Node().m_MetaFlag, 0x8001u);
  EXPECT_EQ(source.FirstChild().Node().m_MetaFlag, 0x4001u);
  EXPECT_EQ(tree.Root().FindPath("m_Resource.m_Size").Node().m_ByteSize, 8);
  // Contains a string, so the whole has no fixed size, unlike the eight-byte m_Size above.
  EXPECT_EQ(tree.Root().FindPath("m_Resource").Node().m_ByteSize, -1);

  // Stored without m_Size, with the offset as an unsigned int.
  TypeTreeFixture f;
  f.Add(0, "AudioClip", "Base", -1).Add(1, "StreamedResource", "m_Resource", -1);
  f.Add(2, "string", "m_Source", -1, kMetaAnyChildAligned);
  f.Add(3, "Array", "Array", -1, kMetaAlignBytes, true).Add(4, "int", "size", 4).Add(4, "char", "data", 1);
  f.Add(2, "unsigned int", "m_Offset", 4);
  ByteStreamWriter big(ByteOrder::kBig);
  big.LengthPrefixed("abcdef");
  // Four bytes of length and six of text make 10; two more bring m_Offset to 12.
  big.Align4();
  big.U32(77);
  RegisterSafeReadConversions();
  Clip read;
  // No node stores m_Size, so this 5 must survive the read.
  read.m_Resource.m_Size = 5;
  TransferTest::SafeRead(read, f.Tree(), big.Bytes(), kTransferSwapEndianness);
  EXPECT_EQ(read.m_Resource.m_Source, CoreString("abcdef"));
  EXPECT_EQ(read.m_Resource.m_Offset, 77u);
  EXPECT_EQ(read.m_Resource.m_Size, 5u);
  ClearSafeReadConverters();
}

TEST(StreamedResource, EqualityAndContainedSourcePaths) {
  StreamedResource a, b;
  a.m_Source = b.m_Source = "sharedassets0.resS";
  a.m_Size = 10;
  b.m_Size = 11;
  EXPECT_FALSE(a == b);
  b.m_Size = 10;
  EXPECT_TRUE(a == b);

  struct Case {
    const char* source;
    const char* resolved;  // null: refused
  };
  // Relative sources are joined to the root and archive:/ sources pass through as they are. The
  // refused ones are empty, absolute, under another scheme or drive, written with backslashes, or
  // hold an empty, single-dot or double-dot component.
  const Case cases[] = {
      {"sharedassets0.resS", "/data/sharedassets0.resS"},
      {"sub/dir/a.resS", "/data/sub/dir/a.resS"},
      {"archive:/CAB-1/CAB-1.resS", "archive:/CAB-1/CAB-1.resS"},
      {"/etc/passwd", nullptr},
      {"../outside", nullptr},
      {"sub/../../outside", nullptr},
      {"./a", nullptr},
      {"a//b", nullptr},
      {"..\\outside", nullptr},
      {"C:/x", nullptr},
      {"mem:/x", nullptr},
      {"archive:/../x", nullptr},
      {"archive://x", nullptr},
      {"", nullptr},
  };
  LogCapture log;
  for (const Case& c : cases) {
    StreamedResource r;
    r.m_Source = c.source;
    CoreString resolved;
    EXPECT_EQ(r.ResolveSourcePath("/data", resolved), c.resolved != nullptr) << c.source;
    if (c.resolved) {
      EXPECT_EQ(resolved, CoreString(c.resolved));
    }
  }
  StreamedResource embedded;
  // The explicit length of 10 keeps the bytes behind the embedded zero; without it the source
  // would be just a, a plain relative name.
  embedded.m_Source = CoreString("a\0/../../x", 10);
  CoreString resolved;
  EXPECT_FALSE(embedded.ResolveSourcePath("/data", resolved));
}
