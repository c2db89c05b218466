/*
 * Checks the binary transfer layout byte by byte: values are written, compared with streams
 * composed by hand, and read back. Each small type here has one templated Transfer that serves
 * both directions, so the order of its calls fixes the layout for writing and reading alike. The
 * cases cover both byte orders, four-byte alignment, skipped blob bodies, damaged or short input,
 * and object references. References depend on a shared resolver that the test installs and removes
 * again.
 */
#include <gtest/gtest.h>

#include <map>

#include "tests/Runtime/Serialization/SerializationTestTypes.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/Serialization/ByteStreamWriter.h"
#include "tests/TestSupport/Serialization/TransferHelpers.h"

namespace {

// Sample::Filled as the binary kinds lay it out, in the given byte order.
std::vector<uint8_t> ExpectedSampleBytes(ByteOrder order) {
  ByteStreamWriter w(order);
  w.I32(-123456);
  w.U8(1);
  w.U8(0xAB);
  // Four bytes of integer and two single bytes end at offset 6, so two bytes of padding follow.
  w.Align4();
  w.I16(-2);
  w.Align4();
  w.LengthPrefixed("hello");
  w.Align4();
  w.I32(3);
  w.F32(1.5f);
  w.F32(-2.25f);
  w.F32(3.0f);
  w.I32(2);
  w.I32(7);
  w.F32(0.5f);
  w.I32(-8);
  w.F32(9.75f);
  w.I32(3);
  w.LengthPrefixed("a");  // strings inside an array are not padded
  w.LengthPrefixed("bcd");
  w.LengthPrefixed("");
  // The strings take 5, 7 and 4 bytes with their lengths, 16 in total, so this alignment adds
  // nothing for these values.
  w.Align4();
  w.U64(0x0102030405060708ull);
  w.F64(-0.125);
  w.U8(uint8_t(-5));
  w.Align4();
  return w.Bytes();
}

struct Reference {
  int32_t id = 0;
  static const char* GetTypeString() { return "PPtr<Object>"; }
  template <class TransferFunction>
  void Transfer(TransferFunction& t) {
    t.TransferPPtr(id);
  }
};

// Maps file and path id pairs to instance ids and back. An unseen pair is given the next even
// number, starting at 2, and keeps it, while an id that was never handed out maps back to a
// default identifier.
class PairResolver : public LocalIdentifierResolver {
 public:
  LocalIdentifier InstanceIDToLocalIdentifier(int32_t id) override {
    for (auto& [pair, known] : ids)
      if (known == id) return LocalIdentifier{pair.first, pair.second};
    return LocalIdentifier{};
  }
  int32_t LocalIdentifierToInstanceID(const LocalIdentifier& li) override {
    // Path id 0 stands for no object, so it yields id 0 without using up a number or adding an
    // entry.
    if (li.pathID == 0) return 0;
    auto key = std::make_pair(li.fileID, li.pathID);
    auto found = ids.find(key);
    if (found != ids.end()) return found->second;
    int32_t id = next;
    next += 2;
    ids[key] = id;
    return id;
  }
  std::map<std::pair<int32_t, int64_t>, int32_t> ids;
  int32_t next = 2;
};

struct Blob {
  uint8_t lead = 0x11;
  std::vector<uint8_t> payload;
  int32_t after = 0;
  bool skipBody = false;
  static const char* GetTypeString() { return "Blob"; }
  template <class TransferFunction>
  void Transfer(TransferFunction& t) {
    t.Transfer(lead, "lead");
    t.Align();
    t.Align();  // already aligned: nothing more
    uint32_t size = uint32_t(payload.size());
    t.TransferTypelessDataHeader(size, "m_Data");
    // The resize has to sit between header and body: the header supplies the size when reading,
    // and the body needs a buffer of that size. With skipBody the payload stays empty and a null
    // pointer is passed instead.
    if constexpr (TransferFunction::IsReading()) payload.resize(skipBody ? 0 : size);
    t.TransferTypelessDataBody(size, skipBody ? nullptr : payload.data());
    t.Transfer(after, "after");
  }
};

struct Holder2 {
  StreamingInfo info;
  static const char* GetTypeString() { return "H"; }
  template <class TransferFunction>
  void Transfer(TransferFunction& t) {
    t.TransferStreamingInfo("m_StreamData", info);
  }
};
}  // namespace

TEST(BinaryTransfer, WritesTheFieldLayoutAndReadsItBackInBothByteOrders) {
  Sample original = Sample::Filled();
  for (bool swapped : {false, true}) {
    SCOPED_TRACE(swapped ? "other byte order" : "device byte order");
    std::vector<uint8_t> bytes = TransferTest::Write(original, swapped);
    // Unswapped output is compared with little-endian bytes, so the device order is taken to be
    // little-endian.
    EXPECT_EQ(bytes, ExpectedSampleBytes(swapped ? ByteOrder::kBig : ByteOrder::kLittle));
    Sample back;
    // Read returns the bytes consumed; matching the full size shows that the trailing padding is
    // read as well.
    EXPECT_EQ(TransferTest::Read(back, bytes, swapped), bytes.size());
    EXPECT_TRUE(back == original);
  }
}

TEST(BinaryTransfer, TypelessBlobsAndAlignment) {
  Blob empty;
  empty.after = 9;
  std::vector<uint8_t> bytes = TransferTest::Write(empty);
  ASSERT_EQ(bytes.size(), 12u) << "lead + padding, a size of 0 alone, then the next field";

  Blob five;
  five.payload = {1, 2, 3, 4, 5};
  five.after = -7;
  bytes = TransferTest::Write(five);
  // Lead and padding take 4 bytes, the size 4, the five payload bytes are padded to 8, and the
  // last field takes 4: 20 in all.
  ASSERT_EQ(bytes.size(), 4u + 4u + 8u + 4u);
  Blob skipped;
  skipped.skipBody = true;
  TransferTest::Read(skipped, bytes);
  EXPECT_EQ(skipped.after, -7) << "a skipped body still advances and aligns";
  Blob full;
  TransferTest::Read(full, bytes);
  EXPECT_EQ(full.payload, five.payload);
}

TEST(BinaryTransfer, StreamingInfoIsOffsetSizePathAndPadding) {
  Holder2 h;
  h.info.offset = 0x10203040;
  h.info.size = 77;
  h.info.path = "abcde";
  for (bool swapped : {false, true}) {
    ByteStreamWriter w(swapped ? ByteOrder::kBig : ByteOrder::kLittle);
    w.U32(0x10203040);
    w.U32(77);
    w.LengthPrefixed("abcde");
    // The path takes 4 + 5 = 9 bytes, so three bytes of padding follow.
    w.Align4();
    EXPECT_EQ(TransferTest::Write(h, swapped), w.Bytes());
    Holder2 back;
    TransferTest::Read(back, w.Bytes(), swapped);
    EXPECT_EQ(back.info.offset, 0x10203040u);
    EXPECT_EQ(back.info.size, 77u);
    EXPECT_EQ(back.info.path, CoreString("abcde"));
  }
}

TEST(BinaryTransfer, CountsBeyondTheRemainingBytesReadAsEmpty) {
  LogCapture log;
  Holder<dynamic_array<float>> floats;
  ByteStreamWriter w;
  w.I32(0x7FFFFFFF);  // a count no stream of this size can hold
  w.F32(1);
  TransferTest::Read(floats, w.Bytes());
  EXPECT_TRUE(floats.v.empty());
  EXPECT_TRUE(log.Contains("is corrupted!"));

  Holder<CoreString> text;
  ByteStreamWriter negative;
  // A negative count is treated like an oversized one and leaves the string empty.
  negative.I32(-1);
  TransferTest::Read(text, negative.Bytes());
  EXPECT_TRUE(text.v.empty());

  // Truncated data reads as zeros past the end.
  Holder<Item> item;
  // The preset 5 shows that the read really overwrites the field. One byte of the four needed
  // gives 0, not 1, so a partial value is dropped whole.
  item.v.id = 5;
  ByteStreamWriter shortData;
  shortData.U8(1);
  TransferTest::Read(item, shortData.Bytes());
  EXPECT_EQ(item.v.id, 0);
}

TEST(BinaryTransfer, ObjectReferencesTravelAsFileIdAndPathId) {
  Reference ref;
  ref.id = -12;
  std::vector<uint8_t> bytes = TransferTest::Write(ref);
  ByteStreamWriter w;
  w.I32(-12);
  w.I64(0);
  EXPECT_EQ(bytes, w.Bytes()) << "outside files the instance id sits in the file-id slot";

  ByteStreamWriter stored;
  stored.I32(44);
  stored.I64(123456789);
  Reference plain;
  TransferTest::Read(plain, stored.Bytes());
  EXPECT_EQ(plain.id, 44) << "the path id is ignored";

  PairResolver resolver;
  // The resolver is a local registered by pointer, so it has to be unset before the test returns.
  SetLocalIdentifierResolver(&resolver);
  Reference persistent;
  TransferTest::Read(persistent, stored.Bytes(), false, kTransferPersistentFile);
  EXPECT_EQ(persistent.id, 2) << "a new pair gets a new instance id";
  Reference again;
  TransferTest::Read(again, stored.Bytes(), false, kTransferPersistentFile);
  // The pair is already known, so the id is 2 again; a new pair would have received 4.
  EXPECT_EQ(again.id, 2);
  // Writing takes the reverse path: id 2 is looked up and becomes file id 44 and path id 123456789
  // again.
  EXPECT_EQ(TransferTest::Write(persistent, false, kTransferPersistentFile), stored.Bytes());
  ByteStreamWriter big(ByteOrder::kBig);
  big.I32(44);
  big.I64(123456789);
  Reference swapped;
  TransferTest::Read(swapped, big.Bytes(), true, kTransferPersistentFile);
  // Swapped bytes must decode to the same pair before the lookup, or the resolver would hand out a
  // new id.
  EXPECT_EQ(swapped.id, 2);
  SetLocalIdentifierResolver(nullptr);
}
