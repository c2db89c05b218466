#include "Runtime/Meshes/VertexData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Serialization/Transfers.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/Serialization/ByteStreamWriter.h"
#include "tests/TestSupport/Serialization/TransferHelpers.h"

namespace {

constexpr uint32_t kPosColorUV = kShaderChannelMaskVertex | kShaderChannelMaskColor | kShaderChannelMaskTexCoord0;

void Layout(VertexData& data, uint32_t count, uint32_t channels, const uint32_t* streams = kVertexStreamsDefault,
            const ChannelFormat* formats = kDefaultVertexChannelFormats) {
  data.Resize(count, channels, 0, streams, formats);
}

float ReadF(const uint8_t* p) {
  float f;
  std::memcpy(&f, p, 4);
  return f;
}

// Writes one component into a single-channel record of the source format and converts it.
template <class Source>
std::vector<uint8_t> Convert(uint8_t fromFormat, Source value, uint8_t toFormat, uint8_t toDimension,
                             int channel = kShaderChannelNormal) {
  Source src[1] = {value};
  VertexData source;
  source.InitSingleChannel(src, 1, channel, fromFormat, 1);
  std::vector<uint8_t> out(16, 0xAB);
  VertexData destination;
  destination.InitSingleChannel(out.data(), 1, channel, toFormat, toDimension);
  VertexData::CopyChannels(1, 1u << channel, source, destination);
  return out;
}

}  // namespace

TEST(VertexData, ChannelsLayOutInStreamsAtMultiplesOf16) {
  VertexData packed;
  Layout(packed, 5, kPosColorUV);
  EXPECT_EQ(packed.GetChannel(kShaderChannelVertex).offset, 0);
  EXPECT_EQ(packed.GetChannel(kShaderChannelColor).offset, 12);
  EXPECT_EQ(packed.GetChannel(kShaderChannelTexCoord0).offset, 16);
  EXPECT_EQ(packed.GetStream(0).stride, 24);
  EXPECT_EQ(packed.GetDataSize(), 24u * 5);
  EXPECT_EQ(packed.GetChannelMask(), kPosColorUV);

  VertexData split;
  Layout(split, 3, 0x8F, kVertexStreamsSkinnedSplit);
  EXPECT_EQ(split.GetStream(0).stride, 40);
  EXPECT_EQ(split.GetStream(0).offset, 0u);
  EXPECT_EQ(split.GetStream(1).stride, 12);
  EXPECT_EQ(split.GetStream(1).offset, 128u);
  EXPECT_EQ(split.GetDataSize(), 164u);
  EXPECT_EQ(split.GetVertexSize(), 52u);
  EXPECT_EQ(split.GetChannel(kShaderChannelColor).stream, 1);
  EXPECT_EQ(split.GetChannel(kShaderChannelTangent).offset, 24);

  // A channel in no stream mask is dropped.
  const uint32_t onlyStream1[4] = {0, kShaderChannelMaskColor, 0, 0};
  VertexData dropped;
  Layout(dropped, 2, kShaderChannelMaskVertex | kShaderChannelMaskColor, onlyStream1);
  EXPECT_EQ(dropped.GetChannelMask(), kShaderChannelMaskColor);
  EXPECT_EQ(dropped.GetChannel(kShaderChannelVertex).dimension, 0);
  EXPECT_EQ(dropped.GetStream(1).offset, 0u);
}

TEST(VertexData, FreeLayoutHelpersPackSelectedChannels) {
  uint32_t offsets[8] = {99, 99, 99, 99, 99, 99, 99, 99};
  EXPECT_EQ(ComputeChannelOffsets(kPosColorUV, kDefaultVertexChannelFormats, offsets), 24u);
  EXPECT_EQ(offsets[kShaderChannelTexCoord0], 16u);
  EXPECT_EQ(offsets[kShaderChannelNormal], 99u);
  EXPECT_EQ(ComputeChannelOffsets(kPosColorUV, kDefaultVertexChannelFormats, nullptr), 24u);

  ChannelFormat halves[8];
  for (ChannelFormat& f : halves) f = {kChannelFormatFloat16, 2};
  VertexChannelLayout out;
  EXPECT_EQ(BuildVertexChannelLayoutForStreams(kShaderChannelMaskVertex, kDefaultVertexChannelFormats,
                                               kShaderChannelMaskTexCoord0, halves, out),
            16u);
  EXPECT_EQ(out.channels[kShaderChannelTexCoord0].format, kChannelFormatFloat16);
  EXPECT_EQ(out.channels[kShaderChannelTexCoord0].offset, 12);
}

TEST(VertexData, ConversionsFollowTheFormatRules) {
  auto asFloat = [](const std::vector<uint8_t>& bytes) { return ReadF(bytes.data()); };
  EXPECT_EQ(asFloat(Convert<uint16_t>(kChannelFormatFloat16, 0x3C00, kChannelFormatFloat, 1)), 1.0f);
  const float negativeZero = asFloat(Convert<uint16_t>(kChannelFormatFloat16, 0x8000, kChannelFormatFloat, 1));
  EXPECT_EQ(negativeZero, 0.0f);
  EXPECT_TRUE(std::signbit(negativeZero));
  EXPECT_TRUE(std::isinf(asFloat(Convert<uint16_t>(kChannelFormatFloat16, 0x7C00, kChannelFormatFloat, 1))));
  EXPECT_EQ(asFloat(Convert<uint16_t>(kChannelFormatFloat16, 0x0001, kChannelFormatFloat, 1)), std::ldexp(1.0f, -24));
  EXPECT_FLOAT_EQ(asFloat(Convert<uint8_t>(kChannelFormatColor, 51, kChannelFormatFloat, 1)), 0.2f);
  EXPECT_LT(asFloat(Convert<uint8_t>(kChannelFormatByte, 0x80, kChannelFormatFloat, 1)), -1.0f);

  struct ToByte {
    float value;
    uint8_t colour;
    int8_t signedByte;
  };
  const ToByte table[] = {{1.5f, 255, 127}, {-2.0f, 0, -127}, {0.5f, 128, 64}, {NAN, 0, 0}};
  for (const ToByte& row : table) {
    EXPECT_EQ(Convert<float>(kChannelFormatFloat, row.value, kChannelFormatColor, 4)[0], row.colour) << row.value;
    if (std::isnan(row.value)) continue;
    EXPECT_EQ(int8_t(Convert<float>(kChannelFormatFloat, row.value, kChannelFormatByte, 1)[0]), row.signedByte)
        << row.value;
  }

  // Components beyond the source's: 0, except the fourth of a position, which is 1.
  std::vector<uint8_t> position =
      Convert<uint16_t>(kChannelFormatFloat16, 0x3C00, kChannelFormatFloat, 4, kShaderChannelVertex);
  EXPECT_EQ(ReadF(&position[4]), 0.0f);
  EXPECT_EQ(ReadF(&position[12]), 1.0f);
  std::vector<uint8_t> colour =
      Convert<uint16_t>(kChannelFormatFloat16, 0x3C00, kChannelFormatFloat, 4, kShaderChannelColor);
  EXPECT_EQ(ReadF(&colour[12]), 0.0f);
}

TEST(VertexData, UnsupportedConversionLeavesTheChannelAndLogs) {
  LogCapture log;
  std::vector<uint8_t> out = Convert<float>(kChannelFormatFloat, 2.0f, kChannelFormatUInt32, 1);
  EXPECT_EQ(out[0], 0xAB);
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_NE(log.Lines()[0].find("Unsupported conversion of vertex formats"), std::string::npos);
}

TEST(VertexData, ResizeKeepsSurvivingContents) {
  VertexData data;
  Layout(data, 10, kShaderChannelMaskVertex);
  auto positions = data.GetChannelIterator<Vector3f>(kShaderChannelVertex);
  for (int i = 0; i < 10; ++i) positions[i] = Vector3f(float(i), 0, 0);

  Layout(data, 20, kShaderChannelMaskVertex);  // same descriptors: one reallocation
  positions = data.GetChannelIterator<Vector3f>(kShaderChannelVertex);
  EXPECT_EQ(positions[9].x, 9.0f);
  EXPECT_EQ(positions[15].x, 0.0f);

  // A new channel re-lays the block; the old channel's values move with it.
  Layout(data, 20, kShaderChannelMaskColor);
  positions = data.GetChannelIterator<Vector3f>(kShaderChannelVertex);
  EXPECT_EQ(positions[7].x, 7.0f);
  EXPECT_EQ(data.GetStream(0).stride, 16);
  EXPECT_EQ(data.GetChannelIterator<uint8_t>(kShaderChannelColor)[3], 0);

  data.Resize(10, 0, kShaderChannelMaskColor, kVertexStreamsDefault, kDefaultVertexChannelFormats);
  EXPECT_EQ(data.GetChannelIterator<Vector3f>(kShaderChannelVertex)[9].x, 9.0f);
  EXPECT_EQ(data.GetDataSize(), 120u);

  data.Resize(0, 0, 0, kVertexStreamsDefault, kDefaultVertexChannelFormats);
  EXPECT_EQ(data.GetDataPtr(), nullptr);
  EXPECT_EQ(data.GetDataSize(), 0u);
  EXPECT_EQ(data.GetChannelMask(), kShaderChannelMaskVertex);

  VertexData copy(data, kShaderChannelMaskAll);
  EXPECT_EQ(copy.GetChannelMask(), kShaderChannelMaskVertex);
}

TEST(VertexData, DefaultsSwapsAndIterators) {
  VertexData data;
  Layout(data, 2, kShaderChannelMaskVertex | kShaderChannelMaskColor);
  std::memset(data.GetDataPtr(), 0x11, data.GetDataSize());
  data.FillDefaultChannelValues(1, 1, kShaderChannelMaskVertex | kShaderChannelMaskColor);
  const uint8_t* second = data.GetDataPtr() + 16;
  for (int i = 0; i < 12; ++i) EXPECT_EQ(second[i], 0) << i;
  for (int i = 12; i < 16; ++i) EXPECT_EQ(second[i], 0xFF) << i;
  EXPECT_EQ(data.GetDataPtr()[0], 0x11);

  // Floats swap by 4 bytes, colour bytes stay.
  data.SwapEndianness();
  const uint8_t* first = data.GetDataPtr();
  EXPECT_EQ(first[12], 0x11);
  uint32_t word;
  std::memcpy(&word, first, 4);
  EXPECT_EQ(word, 0x11111111u);
  std::memcpy(data.GetDataPtr(), "\x01\x02\x03\x04", 4);
  data.SwapEndianness();
  EXPECT_EQ(std::memcmp(data.GetDataPtr(), "\x04\x03\x02\x01", 4), 0);

  EXPECT_FALSE(data.GetChannelIterator<float>(kShaderChannelNone));
  EXPECT_FALSE(data.GetChannelIterator<float>(kShaderChannelNormal));
  EXPECT_EQ(data.GetChannelIterator<float>(kShaderChannelNormal).stride, 1u);
  EXPECT_EQ(data.GetChannelIterator<uint8_t>(kShaderChannelColor, 1).pointer, data.GetDataPtr() + 28);
}

namespace {

// The stream of a VertexData with the given channel records and data bytes.
std::vector<uint8_t> VertexDataStream(uint32_t channels, uint32_t vertexCount, const std::vector<ChannelInfo>& records,
                                      uint32_t dataSize) {
  ByteStreamWriter w(ByteOrder::kLittle);
  w.U32(channels);
  w.U32(vertexCount);
  w.I32(int32_t(records.size()));
  for (const ChannelInfo& c : records) {
    w.U8(c.stream);
    w.U8(c.offset);
    w.U8(c.format);
    w.U8(c.dimension);
  }
  w.U32(dataSize);
  for (uint32_t i = 0; i < dataSize; ++i) w.U8(uint8_t(i));
  w.Align4();
  return w.Bytes();
}

}  // namespace

TEST(VertexData, ReadRecomputesTheLayoutFromStoredRecords) {
  // Offsets in the stream are not trusted; the current layout comes from stream and format.
  std::vector<ChannelInfo> eight(8);
  eight[kShaderChannelVertex] = {0, 77, kChannelFormatFloat, 3};
  eight[kShaderChannelColor] = {0, 3, kChannelFormatColor, 4};
  VertexData data;
  TransferTest::Read(data, VertexDataStream(0x05, 2, eight, 32));
  EXPECT_EQ(data.GetChannelMask(), 0x05u);
  EXPECT_EQ(data.GetChannel(kShaderChannelColor).offset, 12);
  ASSERT_NE(data.GetDataPtr(), nullptr);
  EXPECT_EQ(data.GetDataPtr()[31], 31);

  // Six records: tangent from record 5, colour dimension forced to 4.
  std::vector<ChannelInfo> six(6);
  six[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
  six[2] = {0, 12, kChannelFormatColor, 1};
  six[5] = {0, 16, kChannelFormatFloat, 4};
  VertexData older;
  TransferTest::Read(older, VertexDataStream(0x25, 1, six, 32));
  EXPECT_EQ(older.GetChannel(kShaderChannelColor).dimension, 4);
  EXPECT_EQ(older.GetChannel(kShaderChannelTangent).dimension, 4);
  EXPECT_EQ(older.GetChannelMask(), 0x85u);

  // No records: the mask's old tangent bit moves to 7, default formats.
  VertexData oldest;
  TransferTest::Read(oldest, VertexDataStream(0x21, 1, {}, 28));
  EXPECT_EQ(oldest.GetChannelMask(), 0x81u);
  EXPECT_EQ(oldest.GetDataSize(), 28u);
}

TEST(VertexData, BadStoredDataIsClearedWithAnError) {
  struct Case {
    const char* what;
    uint32_t channels, vertexCount, records, dataSize;
    const char* message;
  };
  const Case cases[] = {
      {"unknown record count", 0x01, 1, 5, 12, "Unknown shader channel count"},
      {"size above the layout", 0x01, 1, 8, 64, "Corrupt vertex data"},
      {"size below the layout", 0x01, 4, 8, 12, "Corrupt vertex data"},
      {"too many vertices", 0x01, 70000, 8, 8, "Corrupt vertex data"},
  };
  for (const Case& c : cases) {
    std::vector<ChannelInfo> records(c.records);
    if (!records.empty()) records[0] = {0, 0, kChannelFormatFloat, 3};
    LogCapture log;
    VertexData data;
    TransferTest::Read(data, VertexDataStream(c.channels, c.vertexCount, records, c.dataSize));
    EXPECT_EQ(data.GetDataPtr(), nullptr) << c.what;
    EXPECT_EQ(data.GetChannelMask(), 0u) << c.what;
    EXPECT_EQ(data.GetVertexCount(), 0u) << c.what;
    EXPECT_NE(log.Text().find(c.message), std::string::npos) << c.what << ": " << log.Text();
  }
}

TEST(VertexData, WrittenFormReadsBackInEitherByteOrder) {
  VertexData data;
  Layout(data, 3, kPosColorUV);
  for (uint32_t i = 0; i < data.GetDataSize(); ++i) data.GetDataPtr()[i] = uint8_t(i * 7);
  for (bool swapped : {false, true}) {
    std::vector<uint8_t> bytes = TransferTest::Write(data, swapped);
    EXPECT_EQ(bytes.size(), 4u + 4 + 4 + 32 + 4 + 72) << swapped;
    VertexData back;
    TransferTest::Read(back, bytes, swapped);
    EXPECT_EQ(back.GetChannels(), data.GetChannels());
    ASSERT_EQ(back.GetDataSize(), data.GetDataSize());
    EXPECT_EQ(std::memcmp(back.GetDataPtr(), data.GetDataPtr(), data.GetDataSize()), 0);
  }
  TypeTree tree = TransferTest::BuildTree(data);
  TypeTreeIterator root = tree.Root();
  EXPECT_STREQ(root.GetTypeName(), "VertexData");
}
