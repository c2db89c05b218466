#pragma once
// A mesh's per-vertex attributes: eight shader channels, each absent or stored with a format
// and a component count, spread over at most four interleaved streams that lie one after
// another (each at a multiple of 16 bytes) in one owned block. The block is the GPU's input
// exactly as laid out here. Also the channel copy with format conversion and the serialized
// form "VertexData".

#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/VertexData.h"
#include "Runtime/Meshes/VertexLayout.h"
#include "Runtime/Serialization/SerializeTraits.h"

/// One stream: the channels it stores, where its first vertex lies and its bytes per vertex.
struct StreamInfo {
  uint32_t channelMask = 0;
  uint32_t offset = 0;
  uint8_t stride = 0;
  uint8_t reserved[3] = {0, 0, 0};
};
static_assert(sizeof(StreamInfo) == 12);

/// All channels in stream 0.
extern const uint32_t kVertexStreamsDefault[kMaxVertexStreams];
/// Position, normal and tangent in stream 0, colour and texture coordinates in stream 1: the
/// data that skinning rewrites is one contiguous stream.
extern const uint32_t kVertexStreamsSkinnedSplit[kMaxVertexStreams];

/// The most vertices a mesh may have (indices are 16-bit).
constexpr uint32_t kMaxMeshVertexCount = 65535;

/// Bytes per component of a channel format (codes 0-4).
uint32_t GetVertexFormatSize(uint8_t format);
/// A zeroed block of size + 16 bytes, 32-byte aligned, label VertexData.
uint8_t* AllocateVertexDataBuffer(size_t size);

/// A strided pointer into one vertex channel: null when the channel is not there in the
/// asked form.
template <class T>
struct StrideIterator {
  uint8_t* pointer = nullptr;
  uint32_t stride = 0;
  explicit operator bool() const { return pointer != nullptr; }
  T& operator*() const { return *reinterpret_cast<T*>(pointer); }
  T& operator[](size_t i) const { return *reinterpret_cast<T*>(pointer + i * stride); }
};

/// Copies the selected channels of the first `vertexCount` vertices from one layout to
/// another, converting formats; an unsupported pair logs and leaves that channel untouched.
void CopyVertexChannels(uint32_t vertexCount, uint32_t channelMask, const StreamInfo* sourceStreams,
                        const ChannelInfo* sourceChannels, const uint8_t* sourceData,
                        const StreamInfo* destinationStreams, const ChannelInfo* destinationChannels,
                        uint8_t* destinationData);

class VertexData {
 public:
  VertexData() = default;
  /// A copy of the selected channels, laid out anew with the source's streams and formats.
  VertexData(const VertexData& source, uint32_t channelMask);
  ~VertexData();
  VertexData(const VertexData&) = delete;
  VertexData& operator=(const VertexData&) = delete;

  static const char* GetTypeString() { return "VertexData"; }

  void Deallocate();
  void Swap(VertexData& other);

  uint32_t GetChannelMask() const { return m_CurrentChannels; }
  bool HasChannel(int channel) const { return (m_CurrentChannels >> channel) & 1u; }
  uint32_t GetVertexCount() const { return m_VertexCount; }
  uint32_t GetDataSize() const { return m_DataSize; }
  uint64_t GetVertexSize() const { return m_VertexSize; }
  uint8_t* GetDataPtr() { return m_Data; }
  const uint8_t* GetDataPtr() const { return m_Data; }
  const ChannelInfo& GetChannel(int channel) const { return m_Channels.channels[channel]; }
  const VertexChannelLayout& GetChannels() const { return m_Channels; }
  const StreamInfo& GetStream(int stream) const { return m_Streams[stream]; }
  const StreamInfo* GetStreams() const { return m_Streams; }

  void GetChannelFormats(ChannelFormat out[kShaderChannelCount]) const;
  void GetStreamMasks(uint32_t out[kMaxVertexStreams]) const;

  /// Recomputes the layout for the channels (present | add) minus remove; touches no data.
  void BuildLayout(uint32_t vertexCount, uint32_t addChannels, uint32_t removeChannels,
                   const uint32_t streamMasks[kMaxVertexStreams], const ChannelFormat formats[kShaderChannelCount]);
  /// Changes the layout and the vertex count, keeping the contents of surviving channels;
  /// added vertices and channels are zero.
  void Resize(uint32_t vertexCount, uint32_t addChannels, uint32_t removeChannels,
              const uint32_t streamMasks[kMaxVertexStreams], const ChannelFormat formats[kShaderChannelCount]);
  static void CopyChannels(uint32_t vertexCount, uint32_t channelMask, const VertexData& source,
                           VertexData& destination);
  /// A view (not owning) over a tightly packed array holding one channel.
  void InitSingleChannel(void* data, uint32_t vertexCount, int channel, uint8_t format, uint8_t dimension);
  /// Colour bytes 0xFF, every other channel 0, over the vertex range.
  void FillDefaultChannelValues(uint32_t firstVertex, uint32_t count, uint32_t channelMask);
  /// Byte-swaps every float and half component in place.
  void SwapEndianness();

  /// The channel's first component at `firstVertex` and its stream's stride; null when the
  /// channel is -1, absent, or there is no block.
  template <class T>
  StrideIterator<T> GetChannelIterator(int channel, uint32_t firstVertex = 0) const {
    StrideIterator<T> it;
    it.stride = 1;
    if (channel < 0 || channel >= kShaderChannelCount || !m_Data || !HasChannel(channel)) return it;
    const ChannelInfo& c = m_Channels.channels[channel];
    const StreamInfo& s = m_Streams[c.stream];
    it.pointer = m_Data + s.offset + c.offset + size_t(firstVertex) * s.stride;
    it.stride = s.stride;
    return it;
  }

  /// The device's read-only view of these vertices.
  VertexDataView MakeView() const;

  /// Empties the record: no layout, no block.
  void Clear();

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

 private:
  void ReadAfterChannels(uint32_t storedChannelCount, const ChannelInfo* stored);
  void ReplaceBlock(uint8_t* block, bool owned);

  VertexChannelLayout m_Channels;
  StreamInfo m_Streams[kMaxVertexStreams];
  uint64_t m_VertexSize = 0;
  uint8_t* m_Data = nullptr;
  uint32_t m_CurrentChannels = 0;
  uint32_t m_VertexCount = 0;
  uint32_t m_DataSize = 0;
  bool m_OwnsData = true;
};

/// "ChannelInfo": four "UInt8" fields "stream", "offset", "format", "dimension".
template <>
struct SerializeTraits<ChannelInfo> {
  static constexpr bool kIsBasicType = false;
  static constexpr bool kIsContainer = false;
  static constexpr bool kMightContainReference = false;
  static constexpr uint64_t kMinSerializedSize = 4;
  static const char* GetTypeString() { return "ChannelInfo"; }
  template <class TransferFunction>
  static void Transfer(ChannelInfo& data, TransferFunction& transfer) {
    transfer.Transfer(data.stream, "stream");
    transfer.Transfer(data.offset, "offset");
    transfer.Transfer(data.format, "format");
    transfer.Transfer(data.dimension, "dimension");
  }
};

void ReportCorruptVertexData(uint32_t vertexCount, uint32_t storedSize, uint32_t layoutSize);

/// Fields: "m_CurrentChannels", "m_VertexCount", "m_Channels" (eight records; 6 and 0 are
/// older layouts), then the block as "m_DataSize" typeless data. A read recomputes the layout
/// from the records and takes the block only when its stored size is the layout's size and
/// there are at most 65535 vertices; otherwise the record is cleared with an error. A stored
/// size of 0 keeps the layout without a block.
template <class TransferFunction>
void VertexData::Transfer(TransferFunction& transfer) {
  transfer.Transfer(m_CurrentChannels, "m_CurrentChannels");
  transfer.Transfer(m_VertexCount, "m_VertexCount");
  dynamic_array<ChannelInfo> channels(kMemTempAlloc);
  if constexpr (!TransferFunction::IsReading())
    channels.assign(m_Channels.channels, m_Channels.channels + kShaderChannelCount);
  transfer.Transfer(channels, "m_Channels");
  if constexpr (TransferFunction::IsReading()) {
    Deallocate();
    if (m_VertexCount > kMaxMeshVertexCount) m_VertexCount = kMaxMeshVertexCount + 1;  // no layout overflow
    ReadAfterChannels(uint32_t(channels.size()), channels.data());
    uint32_t size = 0;
    transfer.TransferTypelessDataHeader(size, "m_DataSize");
    if (size != 0 && (size != m_DataSize || m_VertexCount > kMaxMeshVertexCount)) {
      ReportCorruptVertexData(m_VertexCount, size, m_DataSize);
      transfer.TransferTypelessDataBody(size, nullptr);
      Clear();
      return;
    }
    if (m_VertexCount > kMaxMeshVertexCount) {
      ReportCorruptVertexData(m_VertexCount, size, m_DataSize);
      Clear();
      return;
    }
    if (size) m_Data = AllocateVertexDataBuffer(size);
    transfer.TransferTypelessDataBody(size, m_Data);
  } else {
    uint32_t size = m_Data ? m_DataSize : 0;
    transfer.TransferTypelessDataHeader(size, "m_DataSize");
    transfer.TransferTypelessDataBody(size, m_Data);
  }
}
