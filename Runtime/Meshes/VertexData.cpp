/*
 * Keeps vertices in one block of up to four interleaved streams and moves them between layouts.
 * BuildLayout works out strides, offsets and the total size without touching the block; the
 * copying constructor and Resize then allocate and let CopyVertexChannels carry over the shared
 * channels, converting formats where needed. ReadAfterChannels rebuilds the layout alone, from
 * values already loaded. An ownership flag decides whether a block is freed, because
 * InitSingleChannel borrows the caller's memory.
 */
#include "Runtime/Meshes/VertexData.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Serialization/ByteSwap.h"

const uint32_t kVertexStreamsDefault[kMaxVertexStreams] = {0xFF, 0, 0, 0};
// The split puts channel bits 0, 1 and 7 in stream 0 and bits 2 to 6 in stream 1. The masks of a
// set must not overlap: BuildLayout would count a shared channel in both strides and keep only the
// later stream's offset.
const uint32_t kVertexStreamsSkinnedSplit[kMaxVertexStreams] = {0x83, 0x7C, 0, 0};

uint32_t GetVertexFormatSize(uint8_t format) {
  static const uint8_t kSizes[kChannelFormatCount] = {4, 2, 1, 1, 4};
  return format < kChannelFormatCount ? kSizes[format] : 0;
}

uint8_t* AllocateVertexDataBuffer(size_t size) {
  // The 16 extra bytes are zeroed but not counted in m_DataSize; Resize adds the same 16 when it
  // reallocates.
  auto* block = static_cast<uint8_t*>(AllocateMemory(size + 16, kMemVertexData, 32, "", __LINE__));
  std::memset(block, 0, size + 16);
  return block;
}

namespace {

uint32_t ChannelSize(const ChannelInfo& c) { return GetVertexFormatSize(c.format) * c.dimension; }

float FloatToColorByte(float v) {
  if (v > 1.0f) return 255.0f;
  // NaN has to be caught before the last line, since max would pass it on and converting it to an
  // integer is undefined. Other values round to nearest: 0.5 gives 127.5 + 0.5 = 128.
  if (!(v == v)) return 0.0f;
  return float(uint32_t(std::max(v, 0.0f) * 255.0f + 0.5f));
}

// One component read as float from a supported source format.
float ReadComponent(const uint8_t* p, uint8_t format) {
  switch (format) {
    case kChannelFormatFloat: {
      float f;
      std::memcpy(&f, p, 4);
      return f;
    }
    case kChannelFormatFloat16: {
      uint16_t h;
      std::memcpy(&h, p, 2);
      return HalfToFloat(h);
    }
    case kChannelFormatColor: return *p / 255.0f;
    // Signed bytes scale by 1/127, so 127 reads as 1 and -128 as about -1.008. Any format not
    // named above would land here; IsSupportedConversion lets only kChannelFormatByte through.
    default: return float(int8_t(*p)) * (1.0f / 127.0f);
  }
}

// Signed bytes are clamped to -1..1 and halves round upwards: 0.5 gives floor(63.5 + 0.5) = 64,
// while -0.5 gives floor(-63.5 + 0.5) = -63.
void WriteComponent(uint8_t* p, uint8_t format, float v) {
  if (format == kChannelFormatFloat) {
    std::memcpy(p, &v, 4);
  } else if (format == kChannelFormatColor) {
    *p = uint8_t(FloatToColorByte(v));
  } else {  // signed byte
    // NaN gives 0, like the colour-byte rule.
    int value = v > 1.0f ? 127 : v == v ? int(std::floor(std::max(v, -1.0f) * 127.0f + 0.5f)) : 0;
    *p = uint8_t(int8_t(value));
  }
}

bool IsSupportedConversion(uint8_t from, uint8_t to) {
  if (to == kChannelFormatFloat)
    return from == kChannelFormatFloat16 || from == kChannelFormatColor || from == kChannelFormatByte;
  if (from == kChannelFormatFloat) return to == kChannelFormatColor || to == kChannelFormatByte;
  return false;
}

}  // namespace

// The mask should name only channels present in both layouts; the constructor and Resize pass such
// an intersection. The two blocks must not overlap, since equal formats are copied with memcpy.
void CopyVertexChannels(uint32_t vertexCount, uint32_t channelMask, const StreamInfo* sourceStreams,
                        const ChannelInfo* sourceChannels, const uint8_t* sourceData,
                        const StreamInfo* destinationStreams, const ChannelInfo* destinationChannels,
                        uint8_t* destinationData) {
  for (int i = 0; i < kShaderChannelCount; ++i) {
    if (!(channelMask & (1u << i))) continue;
    const ChannelInfo& sc = sourceChannels[i];
    const ChannelInfo& dc = destinationChannels[i];
    const StreamInfo& ss = sourceStreams[sc.stream];
    const StreamInfo& ds = destinationStreams[dc.stream];
    const uint8_t* src = sourceData + ss.offset + sc.offset;
    uint8_t* dst = destinationData + ds.offset + dc.offset;
    if (sc.format == dc.format) {
      const uint32_t s = ChannelSize(sc), d = ChannelSize(dc), common = std::min(s, d);
      for (uint32_t v = 0; v < vertexCount; ++v, src += ss.stride, dst += ds.stride) {
        std::memcpy(dst, src, common);
        if (d > common) std::memset(dst + common, 0, d - common);
      }
      continue;
    }
    if (!IsSupportedConversion(sc.format, dc.format)) {
      ErrorString("Unsupported conversion of vertex formats");
      continue;
    }
    const uint32_t common = std::min(sc.dimension, dc.dimension);
    const uint32_t ssize = GetVertexFormatSize(sc.format), dsize = GetVertexFormatSize(dc.format);
    for (uint32_t v = 0; v < vertexCount; ++v, src += ss.stride, dst += ds.stride) {
      // Components the source lacks become 0, except the fourth of a position, which becomes 1 so
      // that it stays a point under a matrix.
      uint32_t k = 0;
      for (; k < common; ++k) WriteComponent(dst + k * dsize, dc.format, ReadComponent(src + k * ssize, sc.format));
      for (; k < dc.dimension; ++k)
        WriteComponent(dst + k * dsize, dc.format, k == 3 && i == kShaderChannelVertex ? 1.0f : 0.0f);
    }
  }
}

// --- VertexData ----------------------------------------------------------------------------------

VertexData::VertexData(const VertexData& source, uint32_t channelMask) {
  ChannelFormat formats[kShaderChannelCount];
  uint32_t streams[kMaxVertexStreams];
  source.GetChannelFormats(formats);
  source.GetStreamMasks(streams);
  const uint32_t keep = source.m_CurrentChannels & channelMask;
  BuildLayout(source.m_VertexCount, keep, ~keep, streams, formats);
  if (!source.m_Data || m_VertexCount == 0) return;
  m_Data = AllocateVertexDataBuffer(m_DataSize);
  if (m_DataSize == source.m_DataSize && std::memcmp(&m_Channels, &source.m_Channels, sizeof(m_Channels)) == 0)
    std::memcpy(m_Data, source.m_Data, m_DataSize);
  else
    CopyChannels(m_VertexCount, keep, source, *this);
}

VertexData::~VertexData() { Deallocate(); }

void VertexData::ReplaceBlock(uint8_t* block, bool owned) {
  if (m_Data && m_OwnsData) FreeMemory(m_Data, kMemVertexData);
  m_Data = block;
  m_OwnsData = owned;
}

void VertexData::Deallocate() { ReplaceBlock(nullptr, true); }

void VertexData::Clear() {
  Deallocate();
  m_Channels = VertexChannelLayout();
  for (StreamInfo& s : m_Streams) s = StreamInfo();
  m_VertexSize = 0;
  m_CurrentChannels = m_VertexCount = m_DataSize = 0;
}

void VertexData::Swap(VertexData& other) {
  std::swap(m_Channels, other.m_Channels);
  std::swap(m_Streams, other.m_Streams);
  std::swap(m_VertexSize, other.m_VertexSize);
  std::swap(m_Data, other.m_Data);
  std::swap(m_CurrentChannels, other.m_CurrentChannels);
  std::swap(m_VertexCount, other.m_VertexCount);
  std::swap(m_DataSize, other.m_DataSize);
  // The flag must travel with its block, or a borrowed block would be freed and an owned one
  // leaked.
  std::swap(m_OwnsData, other.m_OwnsData);
}

void VertexData::GetChannelFormats(ChannelFormat out[kShaderChannelCount]) const {
  for (int i = 0; i < kShaderChannelCount; ++i)
    out[i] = {m_Channels.channels[i].format, m_Channels.channels[i].dimension};
}

void VertexData::GetStreamMasks(uint32_t out[kMaxVertexStreams]) const {
  for (int s = 0; s < kMaxVertexStreams; ++s) out[s] = m_Streams[s].channelMask;
}

// A channel in both the add and the remove mask is kept, because additions are applied after
// removals; one that no stream mask names is dropped. Added channels take their format from
// `formats`, while kept ones retain the format they had.
void VertexData::BuildLayout(uint32_t vertexCount, uint32_t addChannels, uint32_t removeChannels,
                             const uint32_t streamMasks[kMaxVertexStreams],
                             const ChannelFormat formats[kShaderChannelCount]) {
  const uint32_t old = m_CurrentChannels;
  m_CurrentChannels = 0;
  m_VertexCount = vertexCount;
  m_VertexSize = 0;
  uint64_t offset = 0;
  for (int s = 0; s < kMaxVertexStreams; ++s) {
    StreamInfo& stream = m_Streams[s];
    stream = StreamInfo();
    const uint32_t mask = (addChannels | (old & ~removeChannels)) & streamMasks[s] & kShaderChannelMaskAll;
    if (!mask) continue;
    stream.channelMask = mask;
    m_CurrentChannels |= mask;
    uint32_t stride = 0;
    for (int c = 0; c < kShaderChannelCount; ++c) {
      if (!(mask & (1u << c))) continue;
      ChannelInfo& info = m_Channels.channels[c];
      info.stream = uint8_t(s);
      info.offset = uint8_t(stride);
      if (addChannels & (1u << c)) {
        info.format = formats[c].format;
        info.dimension = formats[c].dimension;
      }
      stride += ChannelSize(info);
    }
    stream.stride = uint8_t(stride);
    // Streams start on 16-byte boundaries: 3 vertices of stride 12 end at 36, so the next stream
    // starts at 48. The last stream gets no padding after it.
    offset = (offset + 15) & ~uint64_t(15);
    stream.offset = uint32_t(offset);
    m_VertexSize += stride;
    offset += uint64_t(vertexCount) * stride;
  }
  // Absent channels are reset so that two layouts can be compared with memcmp.
  for (int c = 0; c < kShaderChannelCount; ++c)
    if (!(m_CurrentChannels & (1u << c))) m_Channels.channels[c] = ChannelInfo();
  m_DataSize = uint32_t(offset);
}

void VertexData::Resize(uint32_t vertexCount, uint32_t addChannels, uint32_t removeChannels,
                        const uint32_t streamMasks[kMaxVertexStreams],
                        const ChannelFormat formats[kShaderChannelCount]) {
  const VertexChannelLayout oldChannels = m_Channels;
  StreamInfo oldStreams[kMaxVertexStreams];
  std::memcpy(oldStreams, m_Streams, sizeof(oldStreams));
  const uint32_t oldMask = m_CurrentChannels, oldCount = m_VertexCount, oldSize = m_DataSize;
  uint8_t* oldData = m_Data;
  const bool oldOwned = m_OwnsData;
  BuildLayout(vertexCount, addChannels, removeChannels, streamMasks, formats);

  if (vertexCount == 0) {
    Deallocate();
    return;
  }
  // The comparison includes stream offsets, so only a change that leaves them in place can
  // reallocate. With two streams and a first stride of 12, going from 3 to 4 vertices keeps the
  // second stream at 48, but 5 vertices move it to 64 and need a copy by channel.
  const bool sameLayout = std::memcmp(&oldChannels, &m_Channels, sizeof(oldChannels)) == 0 &&
                          std::memcmp(oldStreams, m_Streams, sizeof(oldStreams)) == 0;
  if (oldData && oldOwned && sameLayout) {
    m_Data = static_cast<uint8_t*>(ReallocateMemory(oldData, m_DataSize + 16, 32, kMemVertexData, 0, "", __LINE__));
    if (m_DataSize > oldSize) std::memset(m_Data + oldSize, 0, m_DataSize + 16 - oldSize);
    return;
  }
  m_Data = AllocateVertexDataBuffer(m_DataSize);
  m_OwnsData = true;
  if (oldData) {
    CopyVertexChannels(std::min(oldCount, vertexCount), oldMask & m_CurrentChannels, oldStreams, oldChannels.channels,
                       oldData, m_Streams, m_Channels.channels, m_Data);
    // A borrowed block is copied from but left to its owner; from here on the object owns its
    // data.
    if (oldOwned) FreeMemory(oldData, kMemVertexData);
  }
}

void VertexData::CopyChannels(uint32_t vertexCount, uint32_t channelMask, const VertexData& source,
                              VertexData& destination) {
  if (!source.m_Data || !destination.m_Data) return;
  CopyVertexChannels(vertexCount, channelMask, source.m_Streams, source.m_Channels.channels, source.m_Data,
                     destination.m_Streams, destination.m_Channels.channels, destination.m_Data);
}

void VertexData::InitSingleChannel(void* data, uint32_t vertexCount, int channel, uint8_t format, uint8_t dimension) {
  // Clear frees the earlier block if it was owned. The new one is only borrowed: it must outlive
  // its use here, and releasing it stays with the caller.
  Clear();
  ChannelInfo& c = m_Channels.channels[channel];
  c.format = format;
  c.dimension = dimension;
  m_Streams[0].channelMask = 1u << channel;
  m_Streams[0].stride = uint8_t(ChannelSize(c));
  m_VertexSize = m_Streams[0].stride;
  m_CurrentChannels = 1u << channel;
  m_VertexCount = vertexCount;
  m_DataSize = vertexCount * m_Streams[0].stride;
  ReplaceBlock(static_cast<uint8_t*>(data), false);
}

void VertexData::FillDefaultChannelValues(uint32_t firstVertex, uint32_t count, uint32_t channelMask) {
  if (!m_Data) return;
  for (int c = 0; c < kShaderChannelCount; ++c) {
    if (!(channelMask & m_CurrentChannels & (1u << c))) continue;
    StrideIterator<uint8_t> it = GetChannelIterator<uint8_t>(c, firstVertex);
    const uint32_t size = ChannelSize(m_Channels.channels[c]);
    // Colour bytes become 0xFF, which is 255 in the colour byte format, and other channels become
    // 0. The vertex range is not checked against m_VertexCount and must lie inside it.
    const int fill = c == kShaderChannelColor ? 0xFF : 0;
    for (uint32_t v = 0; v < count; ++v) std::memset(&it[v], fill, size);
  }
}

void VertexData::SwapEndianness() {
  if (!m_Data) return;
  for (int c = 0; c < kShaderChannelCount; ++c) {
    const ChannelInfo& info = m_Channels.channels[c];
    // Only the two float formats are swapped, one component at a time and through local copies,
    // since vertex bytes need not be aligned. A second call restores the first order.
    if (!info.IsValid() || (info.format != kChannelFormatFloat && info.format != kChannelFormatFloat16)) continue;
    StrideIterator<uint8_t> it = GetChannelIterator<uint8_t>(c, 0);
    for (uint32_t v = 0; v < m_VertexCount; ++v) {
      uint8_t* p = &it[v];
      for (uint32_t k = 0; k < info.dimension; ++k) {
        if (info.format == kChannelFormatFloat) {
          uint32_t value;
          std::memcpy(&value, p + 4 * k, 4);
          SwapEndianBytes(value);
          std::memcpy(p + 4 * k, &value, 4);
        } else {
          uint16_t value;
          std::memcpy(&value, p + 2 * k, 2);
          SwapEndianBytes(value);
          std::memcpy(p + 2 * k, &value, 2);
        }
      }
    }
  }
}

VertexDataView VertexData::MakeView() const {
  VertexDataView view;
  view.layout = m_Channels;
  view.data = m_Data;
  for (int s = 0; s < kMaxVertexStreams; ++s) {
    view.streamOffsets[s] = m_Streams[s].offset;
    view.streamStrides[s] = m_Streams[s].stride;
  }
  // Without a block the count is 0, so a reader that loops over vertexCount does not follow the
  // null pointer. The view borrows the block and goes stale once that is freed or reallocated.
  view.vertexCount = m_Data ? m_VertexCount : 0;
  return view;
}

// The vertex count and the channel mask must be loaded before this call, and no block is allocated
// here.
void VertexData::ReadAfterChannels(uint32_t storedChannelCount, const ChannelInfo* stored) {
  // The stored offsets and stream offsets are not trusted: the layout is recomputed.
  VertexChannelLayout records;
  switch (storedChannelCount) {
    case 8:
      for (int i = 0; i < 8; ++i) records.channels[i] = stored[i];
      break;
    case 6:
      for (int i = 0; i < 5; ++i) records.channels[i] = stored[i];
      // Six records hold channels 0 to 4 in order and the tangent last, so the sixth moves to the
      // tangent's own slot.
      records.channels[kShaderChannelTangent] = stored[5];
      if (records.channels[kShaderChannelColor].format == kChannelFormatColor)
        records.channels[kShaderChannelColor].dimension = 4;
      break;
    // Without records the mask alone describes the data, with the tangent at bit 5. It moves to
    // bit 7, so 0x2B becomes 0x0B | 0x80 = 0x8B.
    case 0: m_CurrentChannels = (m_CurrentChannels & 0x1F) | ((m_CurrentChannels & 0x20) << 2); break;
    default:
      ErrorString("Unknown shader channel count");
      m_CurrentChannels = 0;
      break;
  }
  const uint32_t storedMask = m_CurrentChannels;
  m_Channels = VertexChannelLayout();
  m_CurrentChannels = 0;
  uint32_t recordMask = 0;
  uint32_t streams[kMaxVertexStreams] = {0, 0, 0, 0};
  ChannelFormat formats[kShaderChannelCount];
  for (int i = 0; i < kShaderChannelCount; ++i) {
    ChannelInfo c = records.channels[i];
    // Records that no format, dimension or stream can describe are dropped.
    if (c.format >= kChannelFormatCount || c.dimension > 4 || c.stream >= kMaxVertexStreams) c = ChannelInfo();
    formats[i] = {c.format, c.dimension};
    if (c.IsValid()) {
      recordMask |= 1u << i;
      streams[c.stream] |= 1u << i;
    }
  }
  // Valid records win over the mask; the mask, with default streams and formats, serves only when
  // no record is left.
  if (recordMask)
    BuildLayout(m_VertexCount, recordMask, ~recordMask, streams, formats);
  else
    BuildLayout(m_VertexCount, storedMask, ~storedMask, kVertexStreamsDefault, kDefaultVertexChannelFormats);
}

// Only logs the figures; comparing them is up to the caller.
void ReportCorruptVertexData(uint32_t vertexCount, uint32_t storedSize, uint32_t layoutSize) {
  ErrorString(
      FormatString("Corrupt vertex data: %u vertices with %u stored bytes (the layout needs %u, at most "
                   "65535 vertices)",
                   vertexCount, storedSize, layoutSize));
}
