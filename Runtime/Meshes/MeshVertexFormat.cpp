/*
 * Turns a vertex layout and a channel request into a device vertex declaration. The manager's map
 * leads from a layout to its format; the format reduces the request to a mask, searches its sorted
 * cache and, on a miss, builds the channel records and asks the device for the declaration.
 * AddDefaultVertexStreams is the counterpart on the buffer side: it appends the default-value
 * buffers in the order in which BuildDeclarationLayout numbers their streams, so the two channel
 * loops have to stay in step. The start-up hook sends the batcher's merged layouts down the same
 * path.
 */
#include "Runtime/Meshes/MeshVertexFormat.h"

#include <algorithm>
#include <map>

#include "Runtime/Core/Memory/RuntimeStatic.h"
#include "Runtime/Core/Memory/StlAllocator.h"
#include "Runtime/Core/Runtime/StartupCallbacks.h"
#include "Runtime/GfxDevice/DynamicBatching.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"

namespace {

// The texture-coordinate channels: kept in a request even when absent, so that they can
// repeat an earlier texture coordinate.
constexpr uint32_t kTexCoordChannels = 0x78;

bool IsTexCoordChannel(int channel) { return channel >= kShaderChannelTexCoord0 && channel <= kShaderChannelTexCoord3; }

// Default-value stream kind of a channel: 1 (normal and tangent) or 0.
int DefaultStreamKind(int channel) {
  return channel == kShaderChannelNormal || channel == kShaderChannelTangent ? 1 : 0;
}

// Where a defaulted channel reads its four bytes in the 8-byte default vertex.
constexpr uint8_t kDefaultStreamOffsets[kShaderChannelCount] = {4, 0, 0, 4, 4, 4, 4, 4};

uint32_t RequiredDeviceChannels() { return GetGpuCapabilities().defaultVertexChannelMask; }

// Gaps count too: a layout using streams 0 and 2 gives 3, so streams numbered from the result
// cannot collide with the layout's own. The loop stops once a channel's bit exceeds the mask,
// since no higher bit can be set.
uint32_t StreamCountOf(const VertexChannelLayout& layout, uint32_t channelMask) {
  uint32_t count = 1;
  for (int c = 0; c < kShaderChannelCount && (1u << c) <= channelMask; ++c)
    if (layout.channels[c].IsValid()) count = std::max<uint32_t>(count, layout.channels[c].stream + 1u);
  return count;
}

}  // namespace

MeshVertexFormat::MeshVertexFormat(uint32_t id, const VertexFormatKey& key, bool renderThread)
    : m_Id(id),
      m_ChannelMask(key.GetChannelMask()),
      m_Channels(key),
      m_Cache(kMemGeometry),
      m_RenderThread(renderThread) {}

uint32_t MeshVertexFormat::GetStreamCount() const { return StreamCountOf(m_Channels, m_ChannelMask); }

VertexDeclaration* MeshVertexFormat::GetVertexDeclaration(uint32_t requestedChannels,
                                                          const MeshVertexFormat* additional) {
  GfxDevice* device = m_RenderThread ? GetRenderThreadGfxDevice() : GetMainGfxDevice();
  return device ? GetVertexDeclaration(*device, requestedChannels, additional) : nullptr;
}

VertexDeclaration* MeshVertexFormat::GetVertexDeclaration(GfxDevice& device, uint32_t requestedChannels,
                                                          const MeshVertexFormat* additional) {
  // The device owns the declarations: ones built for a device that was since replaced are
  // gone with it.
  const uint32_t generation = GetGfxDeviceGeneration();
  // The address alone does not identify a device, because a new one may be allocated where the old
  // one was; the generation tells them apart.
  if (m_CacheDevice != &device || m_CacheGeneration != generation) {
    m_Cache.clear();
    m_CacheDevice = &device;
    m_CacheGeneration = generation;
  }

  // Dropping channels that nothing here can feed lets requests that differ only in those share one
  // entry. With a format mask of 0x01 and no required channels, a request of 0x0B becomes 0x0B &
  // 0x79 = 0x09.
  const uint32_t mask = requestedChannels & (m_ChannelMask | RequiredDeviceChannels() | kTexCoordChannels);
  // Manager ids start at 1, so an upper half of zero means that there is no additional format.
  const uint64_t key = uint64_t(mask) | (additional ? uint64_t(additional->GetId()) << 32 : 0);
  // The cache is kept sorted by key, so this one search finds either the entry or the place where
  // it has to be inserted.
  CacheEntry* position =
      std::lower_bound(m_Cache.begin(), m_Cache.end(), key, [](const CacheEntry& e, uint64_t k) { return e.key < k; });
  if (position != m_Cache.end() && position->key == key) return position->declaration;

  VertexDeclaration* declaration = device.GetVertexDeclaration(BuildDeclarationLayout(mask, additional));
  // The position is still valid because nothing between the search and this insertion changes the
  // cache.
  m_Cache.insert(position, CacheEntry{key, declaration});
  return declaration;
}

VertexChannelLayout MeshVertexFormat::BuildDeclarationLayout(uint32_t mask, const MeshVertexFormat* additional) const {
  uint32_t nextStream = GetStreamCount();
  VertexChannelLayout extra;
  if (additional) {
    extra = additional->GetLayout();
    // Moves the additional format's streams behind this format's own, in a copy: with two own
    // streams, its stream 0 becomes stream 2.
    for (ChannelInfo& c : extra.channels)
      if (c.IsValid()) c.stream = static_cast<uint8_t>(c.stream + nextStream);
    nextStream += additional->GetStreamCount();
  }

  const uint32_t required = RequiredDeviceChannels();
  // Each kind of default stream gets its number when a channel first needs it, so unused kinds
  // take up no number.
  int defaultStream[2] = {-1, -1};
  const ChannelInfo* lastTexCoord = nullptr;
  VertexChannelLayout out;
  for (int i = 0; i < kShaderChannelCount && (1u << i) <= mask; ++i) {
    // A channel present in both formats is read from the additional one.
    const ChannelInfo* c = &m_Channels.channels[i];
    if (additional && extra.channels[i].IsValid()) c = &extra.channels[i];
    // Recorded before the mask test, so that a texture coordinate that was not requested can still
    // stand in for a later one that was.
    if (IsTexCoordChannel(i) && c->IsValid()) lastTexCoord = c;
    if (!(mask & (1u << i))) continue;
    if (c->IsValid()) {
      out.channels[i] = *c;
    } else if (IsTexCoordChannel(i) && lastTexCoord) {
      out.channels[i] = *lastTexCoord;
    } else if (required & (1u << i)) {
      // A texture coordinate with no earlier one to repeat also ends up here if the device
      // requires it. After one geometry stream, the first kind needed becomes stream 1 and the
      // other kind stream 2; channels of the same kind share a stream.
      int kind = DefaultStreamKind(i);
      if (defaultStream[kind] < 0) defaultStream[kind] = int(nextStream++);
      out.channels[i] = ChannelInfo{uint8_t(defaultStream[kind]), kDefaultStreamOffsets[i], kChannelFormatColor, 4};
    }
  }
  return out;
}

// --- The manager ---------------------------------------------------------------------------------

struct MeshVertexFormatManager::Impl {
  // Nodes are allocated one by one, so a format never moves while the manager lives.
  std::map<VertexFormatKey, MeshVertexFormat, VertexFormatKeyLess,
           StlAllocator<std::pair<const VertexFormatKey, MeshVertexFormat>, kMemGeometry>>
      formats;
};

MeshVertexFormatManager::MeshVertexFormatManager() : m_Impl(NewWithLabel<Impl>(kMemGeometry)) {}
MeshVertexFormatManager::~MeshVertexFormatManager() { DeleteWithLabel(m_Impl, kMemGeometry); }

MeshVertexFormat* MeshVertexFormatManager::GetFormat(const VertexFormatKey& key) {
  auto found = m_Impl->formats.find(key);
  if (found != m_Impl->formats.end()) return &found->second;
  // Formats are never removed, so the next id is one more than the count.
  const uint32_t id = uint32_t(m_Impl->formats.size()) + 1;
  // The format cannot be copied, so it is constructed in place inside the map node. The final
  // false makes it use the main-thread device.
  auto inserted = m_Impl->formats.emplace(std::piecewise_construct, std::forward_as_tuple(key),
                                          std::forward_as_tuple(id, key, false));
  return &inserted.first->second;
}

MeshVertexFormat* MeshVertexFormatManager::GetFormatForChannels(uint32_t channelMask) {
  VertexFormatKey key;
  BuildVertexChannelLayout(channelMask, kDefaultVertexChannelFormats, key);
  return GetFormat(key);
}

size_t MeshVertexFormatManager::GetFormatCount() const { return m_Impl->formats.size(); }

namespace {
RuntimeStatic<MeshVertexFormatManager> s_FormatManager(kMemDefault, 16, "Managers", "MeshVertexFormatManager",
                                                       kRuntimeStaticCreateAtStartup);
}

MeshVertexFormatManager& GetMeshVertexFormatManager() {
  // Code that runs before the start-up callbacks (static set-up of tools) still gets one.
  s_FormatManager.CreateIfAbsent();
  return *s_FormatManager;
}

namespace {

VertexDeclaration* MergedVertexDeclaration(GfxDevice& device, const VertexChannelLayout& layout,
                                           uint32_t requiredChannels) {
  // Interning the merged layout means that repeated batches with the same layout find the same
  // format and its cached declarations.
  return GetMeshVertexFormatManager().GetFormat(layout)->GetVertexDeclaration(device, requiredChannels);
}

// Registered after the manager, so that shutdown removes the hook before the manager goes.
StartupCallbackRegistration s_HooksRegistration([](void*) { InstallMeshVertexFormatHooks(); },
                                                [](void*) { UninstallMeshVertexFormatHooks(); });

}  // namespace

void InstallMeshVertexFormatHooks() { SetMergedVertexDeclarationFunc(&MergedVertexDeclaration); }
void UninstallMeshVertexFormatHooks() { SetMergedVertexDeclarationFunc(nullptr); }

bool AddDefaultVertexStreams(GfxDevice& device, MeshBuffers& buffers, uint32_t vertexCount, uint32_t requestedChannels,
                             uint32_t availableChannels) {
  // Keeps the channels that are requested, absent from the geometry and required by the device;
  // any other missing channel gets no stream.
  const uint32_t missing = requestedChannels & ~availableChannels & RequiredDeviceChannels();
  bool added[2] = {false, false};
  bool complete = true;
  for (int i = 0; i < kShaderChannelCount && (1u << i) <= missing; ++i) {
    if (!(missing & (1u << i))) continue;
    int kind = DefaultStreamKind(i);
    if (added[kind]) continue;
    // At the stream limit the function reports false, but the streams already appended stay in the
    // buffers.
    if (buffers.streamCount >= kMaxVertexStreams) {
      complete = false;
      continue;
    }
    added[kind] = true;
    VertexStreamSource& stream = buffers.streams[buffers.streamCount++];
    stream.buffer = device.GetDefaultVertexBuffer(kind, vertexCount);
    // Matches the 8-byte default vertex that kDefaultStreamOffsets indexes at bytes 0 and 4.
    stream.stride = 8;
  }
  return complete;
}
