// Sections: Shared records; Construction; Dirty marks and notification; Vertex layout; Reading
// channels; Writing channels; Skin; Indices and submeshes; Bounds; GPU data.

#include "Runtime/Meshes/Mesh.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Containers/IndexHandlePool.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Math/FloatToHalf.h"
#include "Runtime/Core/Math/Matrix3x3f.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/GfxDevice/DynamicBatching.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/GfxDevice/VertexData.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Meshes/SharedMeshRenderingData.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Meshes/Skinning/SkinMeshInfo.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/ObjectSerialization.h"
#include "Runtime/Objects/PlayMode.h"

namespace {

// AwakeFromLoad takes numbers from here and MainThreadCleanup gives them back. A static inside a
// function is built on first use, so it does not depend on the order in which globals are
// initialised.
IndexHandlePool& MeshPool() {
  static IndexHandlePool pool(kMemGeometry);
  return pool;
}

constexpr uint32_t kPositionMask = kShaderChannelMaskVertex;

}  // namespace

// --- Shared records ------------------------------------------------------------------------------

MeshData::MeshData(MemoryLabel label)
    : m_IndexBuffer(label),
      m_SubMeshes(label),
      m_BindPose(label),
      m_Skin(label),
      m_SkinTwoBones(label),
      m_SkinOneBone(label) {
  // A new record starts with one empty submesh, so indices can be set for submesh 0 without
  // calling SetSubMeshCount first. Mesh::Clear returns to the same state.
  m_SubMeshes.push_back(SubMesh());
}

// Deep copy for UnshareMeshData, made when a mesh wants to write to a record that others hold.
// Each array appears twice, for its memory label and for its contents; one left out of the second
// list would be empty in the mesh that writes. The two-bone and one-bone caches are copied too and
// need no rebuilding.
MeshData::MeshData(const MeshData& source, MemoryLabel)
    : m_VertexData(source.m_VertexData, kShaderChannelMaskAll),
      m_IndexBuffer(source.m_IndexBuffer.get_memory_label()),
      m_SubMeshes(source.m_SubMeshes.get_memory_label()),
      m_BindPose(source.m_BindPose.get_memory_label()),
      m_Skin(source.m_Skin.get_memory_label()),
      m_SkinTwoBones(source.m_SkinTwoBones.get_memory_label()),
      m_SkinOneBone(source.m_SkinOneBone.get_memory_label()) {
  m_IndexBuffer.assign(source.m_IndexBuffer.begin(), source.m_IndexBuffer.end());
  m_SubMeshes.assign(source.m_SubMeshes.begin(), source.m_SubMeshes.end());
  m_BindPose.assign(source.m_BindPose.begin(), source.m_BindPose.end());
  m_Skin.assign(source.m_Skin.begin(), source.m_Skin.end());
  m_SkinTwoBones.assign(source.m_SkinTwoBones.begin(), source.m_SkinTwoBones.end());
  m_SkinOneBone.assign(source.m_SkinOneBone.begin(), source.m_SkinOneBone.end());
}

// The view is rebuilt into one member on each call, so a reference from an earlier call changes
// with it. Call again after the vertex data has changed.
const VertexDataView& MeshData::GetVertexData() const {
  m_View = m_VertexData.MakeView();
  return m_View;
}

// Null for an empty buffer, so a caller can test the pointer alone.
const uint16_t* MeshData::GetIndexData() const {
  return m_IndexBuffer.empty() ? nullptr : reinterpret_cast<const uint16_t*>(m_IndexBuffer.data());
}

void MeshUsers::Notify(Mesh& mesh, ObjectList<MeshUser>& users, int event) {
  for (ObjectListNode<MeshUser>* node = users.First(); node;) {
    // Read before the call, so that a user can take itself off the list while it handles the
    // event.
    ObjectListNode<MeshUser>* next = users.Next(node);
    if (event == kBoundsChanged)
      node->GetOwner()->OnMeshBoundsChanged(mesh);
    else
      node->GetOwner()->OnMeshDestroyed(mesh);
    node = next;
  }
}

// --- Construction --------------------------------------------------------------------------------

Mesh::Mesh(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode),
      m_SharedData(NewWithLabel<MeshData>(kMemVertexData, label)),
      m_RenderData(NewWithLabel<SharedMeshRenderingData>(kMemVertexData)),
      m_BoneNameHashes(label) {}

Mesh::~Mesh() {
  // MainThreadCleanup sets both pointers to null, so after it has run neither reference is given
  // back a second time.
  if (m_SharedData) m_SharedData->Release(kMemVertexData);
  if (m_RenderData) m_RenderData->Release(kMemVertexData);
  m_CollisionData.Release();
}

// Only marks the labels as outdated. The device buffers take the new name at their next upload,
// which a change of name does not itself cause.
void Mesh::SetName(const char* name) {
  NamedObject::SetName(name);
  m_RelabelBuffers = true;
}

void Mesh::ResetToDefaults() {
  NamedObject::ResetToDefaults();
  Clear(false);
  m_MeshCompression = 0;
  m_IsReadable = true;
  m_KeepVertices = m_KeepIndices = false;
  m_MeshUsageFlags = 0;
}

// Listeners and users are told first, while the mesh still has its data; only then are the records
// released. Afterwards m_SharedData and m_RenderData are null, so methods that read them must not
// be called any more.
void Mesh::MainThreadCleanup() {
  NotifyObjects(kOnDidModifyMeshDelete);
  m_ObjectList.Clear();
  MeshUsers::Notify(*this, m_MeshUsers, MeshUsers::kMeshDeleted);
  m_MeshUsers.Clear();
  m_CollisionData.Release();
  DeleteSkinBuffers();
  m_StateFlags |= kVerticesDirty | kIndicesDirty;
  // Device buffers go with the last reference to the rendering record: a render node that
  // still draws from them keeps them alive.
  if (m_SharedData) m_SharedData->Release(kMemVertexData);
  if (m_RenderData) m_RenderData->Release(kMemVertexData);
  m_SharedData = nullptr;
  m_RenderData = nullptr;
  // 0 stands for no index, so a mesh that never received one gives nothing back.
  if (m_MeshPoolIndex) MeshPool().ReleaseIndex(m_MeshPoolIndex);
  m_MeshPoolIndex = 0;
}

// Does nothing once the shared record is gone. May run more than once for a mesh: the pool index
// is taken only the first time.
void Mesh::AwakeFromLoad(int32_t) {
  if (!m_SharedData) return;
  PrepareForRendering();
  CreateCookedCollisionMeshes();
  if (!m_MeshPoolIndex) m_MeshPoolIndex = MeshPool().AllocateIndex();
}

void Mesh::CompleteLoadedData() { m_CollisionData.Prepare(*this, m_MeshUsageFlags); }

void Mesh::CreateCookedCollisionMeshes() {
  // On the main thread, after the load: the physics module copies the bytes.
  if (!m_CookedDataPending) return;
  // Cleared before the physics module is looked up, so the cooked bytes are offered once for each
  // time the mark is set, whether or not there is a module.
  m_CookedDataPending = false;
  IPhysics* physics = GetPhysicsInterface();
  if (!physics) return;
  // Convex and triangle data are independent; an empty array passes null for its kind.
  void* convex = m_BakedConvexCollisionMesh.empty()
                     ? nullptr
                     : physics->CreateMeshFromCookedData(true, m_BakedConvexCollisionMesh.data(),
                                                         uint32_t(m_BakedConvexCollisionMesh.size()));
  void* triangles = m_BakedTriangleCollisionMesh.empty()
                        ? nullptr
                        : physics->CreateMeshFromCookedData(false, m_BakedTriangleCollisionMesh.data(),
                                                            uint32_t(m_BakedTriangleCollisionMesh.size()));
  m_CollisionData.AdoptCookedMeshes(convex, triangles);
}

// --- Dirty marks and notification ----------------------------------------------------------------

void Mesh::NotifyObjects(const MessageIdentifier& message) {
  if (m_ObjectList.empty() || !HasMessageClassTable()) return;
  MessageData data;
  data.type = kMeshClassID;
  data.data.objectValue = this;
  for (ObjectListNode<Object>* node = m_ObjectList.First(); node;) {
    // Taken before the message goes out, because the receiver may leave the list while handling
    // it.
    ObjectListNode<Object>* next = m_ObjectList.Next(node);
    SendMessageDirect(*node->GetOwner(), message, data);
    node = next;
  }
}

// Common last step of channel and index edits: notes what the next UploadMeshData has to send and
// tells the listeners. Collision data depends on positions and indices, so a change of normals or
// colours leaves it valid. Call it when the new data is in place, as the listeners run before it
// returns.
void Mesh::SetChannelsDirty(uint32_t channels, bool indicesChanged) {
  if (channels) m_StateFlags |= kVerticesDirty;
  if (indicesChanged) m_StateFlags |= kIndicesDirty;
  if ((channels & kPositionMask) || indicesChanged) m_CollisionData.MarkDirty();
  NotifyObjects(kOnDidModifyMesh);
}

// --- Vertex layout -------------------------------------------------------------------------------

void Mesh::GetVertexStreamsLayout(uint32_t out[kMaxVertexStreams]) const {
  // Skinned and blend-shaped meshes use a fixed split of the channels over the streams; other
  // meshes keep the split they have.
  if (!m_SharedData->m_Skin.empty() || !m_Shapes.channels.empty()) {
    std::memcpy(out, kVertexStreamsSkinnedSplit, sizeof(kVertexStreamsSkinnedSplit));
    return;
  }
  GetVertexData().GetStreamMasks(out);
  // Stream 0 takes each channel that streams 1 to 3 do not claim, so a channel added later already
  // has a stream to go to.
  out[0] = kShaderChannelMaskAll & ~(out[1] | out[2] | out[3]);
}

void Mesh::ResizeVertices(uint32_t vertexCount, uint32_t wantedChannels, uint32_t recreateChannels,
                          const ChannelFormat formats[kShaderChannelCount], const uint32_t streams[kMaxVertexStreams]) {
  // Channels are added if wanted but absent, or if listed for recreation, and dropped if present
  // but not wanted. With position and normal present and position and uv wanted, uv is added and
  // normal dropped.
  const uint32_t present = GetAvailableChannels();
  // Without a difference nothing is unshared and nothing is marked for upload.
  if (vertexCount == GetVertexCount() && wantedChannels == present && recreateChannels == 0) return;
  UnshareMeshData();
  m_SharedData->m_VertexData.Resize(vertexCount, recreateChannels | (wantedChannels & ~present),
                                    present & ~wantedChannels, streams, formats);
  // Influence i belongs to vertex i, so the skin has to follow the vertex count; added vertices
  // get a default influence.
  if (!m_SharedData->m_Skin.empty()) m_SharedData->m_Skin.resize_initialized(vertexCount, BoneInfluence());
  m_StateFlags |= kVerticesDirty;
}

void Mesh::SetVertexChannels(uint32_t vertexCount, uint32_t channels) {
  uint32_t streams[kMaxVertexStreams];
  GetVertexStreamsLayout(streams);
  ResizeVertices(vertexCount, channels, 0, kDefaultVertexChannelFormats, streams);
}

// The channel is passed as one to recreate because ResizeVertices compares only which channels
// exist. A changed format alone would look like no change and end in its early return.
void Mesh::SetChannelFormat(int channel, uint8_t format, uint8_t dimension) {
  ChannelFormat formats[kShaderChannelCount];
  GetVertexData().GetChannelFormats(formats);
  formats[channel] = {format, dimension};
  uint32_t streams[kMaxVertexStreams];
  GetVertexStreamsLayout(streams);
  ResizeVertices(GetVertexCount(), GetAvailableChannels() | (1u << channel), 1u << channel, formats, streams);
}

void Mesh::RemoveVertexChannel(int channel) {
  if (!GetVertexData().HasChannel(channel)) return;
  uint32_t streams[kMaxVertexStreams];
  GetVertexStreamsLayout(streams);
  ResizeVertices(GetVertexCount(), GetAvailableChannels() & ~(1u << channel), 0, kDefaultVertexChannelFormats, streams);
}

// Writes one channel, reshaping the vertex data first if the channel is missing or its format,
// dimension or count differs. Another count resizes the whole mesh, so the setters of single
// channels compare counts beforehand. Collision data and listeners are left to the caller's
// SetChannelsDirty.
void Mesh::SetChannel(int channel, uint8_t format, uint8_t dimension, const void* data, uint32_t count) {
  UnshareMeshData();
  const ChannelInfo& current = GetVertexData().GetChannel(channel);
  const uint32_t bit = 1u << channel;
  if (!current.IsValid() || current.format != format || current.dimension != dimension || count != GetVertexCount()) {
    ChannelFormat formats[kShaderChannelCount];
    GetVertexData().GetChannelFormats(formats);
    formats[channel] = {format, dimension};
    uint32_t streams[kMaxVertexStreams];
    GetVertexStreamsLayout(streams);
    // Only an existing channel of another shape has to be recreated; a missing one is added
    // through the wanted mask.
    const bool recreate = current.IsValid() && (current.format != format || current.dimension != dimension);
    ResizeVertices(count, GetAvailableChannels() | bit, recreate ? bit : 0, formats, streams);
  }
  VertexData source;
  // Wraps the caller's array as vertex data with one channel, so that CopyChannels deals with
  // strides and stream offsets. The cast only satisfies the signature: the wrapper is the source
  // of the copy.
  source.InitSingleChannel(const_cast<void*>(data), count, channel, format, dimension);
  VertexData::CopyChannels(count, bit, source, m_SharedData->m_VertexData);
}

// The channels share one vertex count, set by SetVertices, so an array of another length is
// refused with the property named in the message.
bool Mesh::CheckVertexCount(uint32_t count, const char* name) const {
  if (count == GetVertexCount()) return true;
  ErrorString(
      FormatString("Mesh.%s is out of bounds. The supplied array needs to be the same size as the "
                   "Mesh.vertices array.",
                   name));
  return false;
}

// --- Reading channels ----------------------------------------------------------------------------

namespace {
// Wraps the output array as vertex data of the requested format, so the copy also converts from
// the stored format. The array needs room for one element per vertex. If the mesh lacks the
// channel, no values are copied.
void ReadChannel(const VertexData& data, int channel, uint8_t format, uint8_t dimension, void* out) {
  VertexData destination;
  destination.InitSingleChannel(out, data.GetVertexCount(), channel, format, dimension);
  if (!data.HasChannel(channel)) return;
  VertexData::CopyChannels(data.GetVertexCount(), 1u << channel, data, destination);
}
}  // namespace

void Mesh::GetVertices(Vector3f* out) const {
  ReadChannel(GetVertexData(), kShaderChannelVertex, kChannelFormatFloat, 3, out);
}
void Mesh::GetNormals(Vector3f* out) const {
  ReadChannel(GetVertexData(), kShaderChannelNormal, kChannelFormatFloat, 3, out);
}
void Mesh::GetTangents(Vector4f* out) const {
  ReadChannel(GetVertexData(), kShaderChannelTangent, kChannelFormatFloat, 4, out);
}
namespace {

// Reverses the bytes of each of `count` colours: the device's swapped colour order and back.
void ReverseColorBytes(ColorRGBA32* colors, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) colors[i] = ColorRGBA32(colors[i].a, colors[i].b, colors[i].g, colors[i].r);
}

// Only byte colours have an order to swap; float colours stay as they are.
bool HasByteColors(const VertexData& data) {
  return data.HasChannel(kShaderChannelColor) && data.GetChannel(kShaderChannelColor).format == kChannelFormatColor;
}

}  // namespace

void Mesh::GetColors(ColorRGBAf* out) const {
  ReadChannel(GetVertexData(), kShaderChannelColor, kChannelFormatFloat, 4, out);
  // The values were read in the stored, swapped order, so they are turned round here and the
  // caller gets r, g, b, a whatever order the device uses. Float colours are never swapped and are
  // left alone.
  if (!out || !HasSwappedColors() || !HasByteColors(GetVertexData())) return;
  for (uint32_t i = 0, n = GetVertexCount(); i < n; ++i) out[i] = ColorRGBAf(out[i].a, out[i].b, out[i].g, out[i].r);
}
void Mesh::GetColors32(ColorRGBA32* out) const {
  ReadChannel(GetVertexData(), kShaderChannelColor, kChannelFormatColor, 4, out);
  if (out && HasSwappedColors() && HasByteColors(GetVertexData())) ReverseColorBytes(out, GetVertexCount());
}

void Mesh::SetColorLayout(bool swapped) {
  if (HasSwappedColors() == swapped) return;
  // The mark tells which order the stored bytes are in and has to change together with them;
  // otherwise GetColors and GetColors32 would reverse colours that are already right. Without byte
  // colours there is nothing to turn and only the mark changes.
  m_StateFlags = uint8_t(swapped ? m_StateFlags | kSwappedColors : m_StateFlags & ~kSwappedColors);
  if (!HasByteColors(GetVertexData())) return;
  UnshareMeshData();
  // The stride steps from colour to colour across any other channels in the stream, which is why
  // they are reversed one at a time.
  StrideIterator<ColorRGBA32> it = GetWritableVertexData().GetChannelIterator<ColorRGBA32>(kShaderChannelColor);
  for (uint32_t i = 0, n = GetVertexCount(); i < n; ++i) ReverseColorBytes(&it[i], 1);
  SetChannelsDirty(1u << kShaderChannelColor, false);
}
void Mesh::GetUVs(int set, float* out, int dimension) const {
  // An invalid set or dimension leaves the output as it was.
  if (set < 0 || set > 3 || dimension < 1 || dimension > 4) return;
  ReadChannel(GetVertexData(), kShaderChannelTexCoord0 + set, kChannelFormatFloat, uint8_t(dimension), out);
}

// Hands out pointers into the mesh's own vertex data. They hold only until that data is resized,
// replaced by UnshareMeshData or released.
void Mesh::GetVertexBufferInfo(MeshVertexBufferInfo& out) const {
  const VertexData& data = GetVertexData();
  out.channels = data.GetChannels();
  std::memcpy(out.streams, data.GetStreams(), sizeof(out.streams));
  out.data = data.GetDataPtr();
  out.dataSize = data.GetDataPtr() ? data.GetDataSize() : 0;
  out.vertexCount = data.GetVertexCount();
}

// --- Writing channels ----------------------------------------------------------------------------

void Mesh::SetVertices(const Vector3f* positions, uint32_t count) {
  // A null array counts as empty, whatever count says.
  if (!positions) count = 0;
  if (count > kMaxMeshVertexCount) {
    ErrorStringObject("Mesh.vertices is too large. A mesh may not have more than 65000 vertices.", GetInstanceID());
    return;
  }
  const uint32_t oldCount = GetVertexCount();
  // Shrinking is refused while an index points past the new end: with a count of 3, an index of 3
  // is too high. To make a mesh smaller, replace or clear its indices first. Both refusals come
  // before UnshareMeshData, so the mesh stays as it was.
  if (count < oldCount) {
    const dynamic_array<uint8_t>& ib = m_SharedData->m_IndexBuffer;
    for (size_t i = 0; i + 1 < ib.size(); i += 2) {
      uint16_t index;
      std::memcpy(&index, &ib[i], 2);
      if (index >= count) {
        ErrorStringObject(
            "Mesh.vertices is too small. The supplied vertex array has less vertices than are referenced by the "
            "triangles array.",
            GetInstanceID());
        return;
      }
    }
  }
  UnshareMeshData();
  if (count != oldCount) {
    // Vertices added at the end need values in the other channels until their setters run.
    // Positions are left out because they are written right after.
    const uint32_t others = GetAvailableChannels() & ~kPositionMask;
    SetVertexChannels(count, GetAvailableChannels() | kPositionMask);
    if (oldCount != 0 && count > oldCount && others)
      m_SharedData->m_VertexData.FillDefaultChannelValues(oldCount, count - oldCount, others);
  }
  if (count) SetChannel(kShaderChannelVertex, kChannelFormatFloat, 3, positions, count);
  SetChannelsDirty(kPositionMask, false);
  // Moving vertices without changing their number keeps the stored bounds; the caller then has to
  // ask for new ones, for instance through RecalculateBoundsAndNotify.
  if (count != oldCount) {
    RecalculateBounds();
    NotifyObjects(kOnDidModifyMeshBounds);
    MeshUsers::Notify(*this, m_MeshUsers, MeshUsers::kBoundsChanged);
  }
}

// Generates the setters for channels with one fixed format. A null or empty array removes the
// channel; otherwise the count must equal the vertex count. New colours come in r, g, b, a order,
// so the swapped mark is dropped before they are stored, and the next upload swaps them again if
// the device wants that.
#define VELTO_MESH_CHANNEL_SETTER(Function, Type, Channel, Format, Dimension, Name) \
  void Mesh::Function(const Type* values, uint32_t count) {                         \
    if (!values || count == 0) {                                                    \
      UnshareMeshData();                                                            \
      RemoveVertexChannel(Channel);                                                 \
      SetChannelsDirty(1u << (Channel), false);                                     \
      return;                                                                       \
    }                                                                               \
    if (!CheckVertexCount(count, Name)) return;                                     \
    if ((Channel) == kShaderChannelColor) m_StateFlags &= uint8_t(~kSwappedColors); \
    SetChannel(Channel, Format, Dimension, values, count);                          \
    SetChannelsDirty(1u << (Channel), false);                                       \
  }

// The two colour setters differ in what they store: SetColors32 keeps bytes,
// SetVertexChannelChecked keeps four floats, which the byte swap does not touch.
VELTO_MESH_CHANNEL_SETTER(SetNormals, Vector3f, kShaderChannelNormal, kChannelFormatFloat, 3, "normals")
VELTO_MESH_CHANNEL_SETTER(SetTangents, Vector4f, kShaderChannelTangent, kChannelFormatFloat, 4, "tangents")
VELTO_MESH_CHANNEL_SETTER(SetColors32, ColorRGBA32, kShaderChannelColor, kChannelFormatColor, 4, "colors")
VELTO_MESH_CHANNEL_SETTER(SetVertexChannelChecked, ColorRGBAf, kShaderChannelColor, kChannelFormatFloat, 4, "colors")
#undef VELTO_MESH_CHANNEL_SETTER

void Mesh::SetUVs(int set, const float* values, int dimension, uint32_t count) {
  if (set < 0 || set > 3 || dimension < 1 || dimension > 4) return;
  static const char* const kNames[4] = {"uv", "uv2", "uv3", "uv4"};
  const int channel = kShaderChannelTexCoord0 + set;
  // Same rules as the generated setters: no values means the channel is removed and its listeners
  // are told.
  if (!values || count == 0) {
    UnshareMeshData();
    RemoveVertexChannel(channel);
    SetChannelsDirty(1u << channel, false);
    return;
  }
  if (!CheckVertexCount(count, kNames[set])) return;
  SetChannel(channel, kChannelFormatFloat, uint8_t(dimension), values, count);
  SetChannelsDirty(1u << channel, false);
}

// Empties geometry, skin and blend shapes and leaves one empty submesh. With keepVertexLayout the
// channel formats and streams are carried over to zero vertices, so a refill can use them again;
// otherwise the layout is dropped too.
void Mesh::Clear(bool keepVertexLayout) {
  UnshareMeshData();
  MeshData& shared = *m_SharedData;
  shared.m_SubMeshes.clear();
  shared.m_SubMeshes.push_back(SubMesh());
  ClearBlendShapeData(m_Shapes);
  shared.m_IndexBuffer.clear();
  // Taken before the vertices go, because SetChannelsDirty at the end needs to know which channels
  // the mesh had.
  const uint32_t before = GetAvailableChannels();
  if (GetVertexCount() != 0) {
    if (keepVertexLayout) {
      ChannelFormat formats[kShaderChannelCount];
      uint32_t streams[kMaxVertexStreams];
      shared.m_VertexData.GetChannelFormats(formats);
      shared.m_VertexData.GetStreamMasks(streams);
      shared.m_VertexData.Resize(0, 0, 0, streams, formats);
    } else {
      shared.m_VertexData.Clear();
      m_StateFlags |= kVerticesDirty;
    }
  }
  shared.m_Skin.clear_dealloc();
  ReleaseSkinCaches();
  SetChannelsDirty(before, true);
}

namespace {
/// Three half-float components of a vertex channel.
struct HalfVector3 {
  uint16_t v[3];
};
}  // namespace

// Replaces this mesh's geometry with the source's, moved by the matrix. The source may be this
// very mesh; its vertices are then changed in place.
void Mesh::CopyTransformed(const Mesh& source, const Matrix4x4f& matrix) {
  UnshareMeshData();
  // These references are taken after UnshareMeshData, which may have replaced the record. Two
  // meshes that shared one have separate records by now, so equal addresses mean that the source
  // is this mesh and there is nothing to copy.
  MeshData& shared = *m_SharedData;
  const MeshData& from = *source.m_SharedData;
  const uint32_t channels = source.GetAvailableChannels();
  if (&from != &shared) {
    // The source's exact layout and bytes; only the directions and positions change below.
    VertexData copy(from.m_VertexData, channels);
    shared.m_VertexData.Swap(copy);
    shared.m_IndexBuffer.assign(from.m_IndexBuffer.begin(), from.m_IndexBuffer.end());
    shared.m_SubMeshes.assign(from.m_SubMeshes.begin(), from.m_SubMeshes.end());
    shared.m_Skin.assign(from.m_Skin.begin(), from.m_Skin.end());
  }
  const uint32_t n = GetVertexCount();
  // The iterator is empty when the channel is missing or has another format, which is how the
  // choice between float and half-float positions is made.
  if (StrideIterator<Vector3f> p = GetChannelIterator<Vector3f>(kShaderChannelVertex, kChannelFormatFloat, 3)) {
    for (uint32_t i = 0; i < n; ++i) p[i] = matrix.MultiplyPoint3(p[i]);
  } else if (StrideIterator<HalfVector3> h =
                 GetChannelIterator<HalfVector3>(kShaderChannelVertex, kChannelFormatFloat16, 3)) {
    // Half-float positions are moved too: through floats and back.
    FloatToHalfTable& table = GetFloatToHalfTable();
    for (uint32_t i = 0; i < n; ++i) {
      const Vector3f moved =
          matrix.MultiplyPoint3(Vector3f(HalfToFloat(h[i].v[0]), HalfToFloat(h[i].v[1]), HalfToFloat(h[i].v[2])));
      FloatToHalf(table, moved.x, h[i].v[0]);
      FloatToHalf(table, moved.y, h[i].v[1]);
      FloatToHalf(table, moved.z, h[i].v[2]);
    }
  }
  Matrix3x3f directions(matrix);
  Matrix3x3f normals = directions;
  // Normals need the inverse transpose to stay upright on the surface. Under a scale of 2 along x,
  // the surface direction (1, -1, 0) becomes (2, -1, 0) and the normal (1, 1, 0) becomes (0.5, 1,
  // 0), still at right angles. The plain matrix would give (2, 1, 0), which is not.
  normals.InvertTranspose();
  // The blend shapes are the source's, their offsets turned with the mesh (the old ones would
  // not fit the new vertices).
  if (this != &source) m_Shapes = source.m_Shapes;
  // These are offsets, so they are multiplied as vectors, without the translation. They are not
  // normalised, because their length is the amount of the change.
  for (BlendShapeVertex& v : m_Shapes.vertices) {
    v.vertex = directions.MultiplyVector3(v.vertex);
    v.normal = normals.MultiplyVector3(v.normal);
    v.tangent = directions.MultiplyVector3(v.tangent);
  }
  if (StrideIterator<Vector3f> v = GetChannelIterator<Vector3f>(kShaderChannelNormal, kChannelFormatFloat, 3))
    for (uint32_t i = 0; i < n; ++i) v[i] = NormalizeSafe(normals.MultiplyVector3(v[i]));
  if (StrideIterator<Vector4f> t = GetChannelIterator<Vector4f>(kShaderChannelTangent, kChannelFormatFloat, 4)) {
    for (uint32_t i = 0; i < n; ++i) {
      const Vector3f d = NormalizeSafe(directions.MultiplyVector3(Vector3f(t[i].x, t[i].y, t[i].z)));
      // Only x, y and z form a direction; w is passed through unchanged.
      t[i] = Vector4f(d.x, d.y, d.z, t[i].w);
    }
  }
  m_LocalAABB = source.m_LocalAABB;
  // The bytes came with the source's colour order.
  m_StateFlags = uint8_t((m_StateFlags & ~kSwappedColors) | (source.m_StateFlags & kSwappedColors));
  m_CollisionData.MarkDirty();
  SetChannelsDirty(channels, true);
  ReleaseSkinCaches();
}

Mesh* Mesh::InstantiateForOwner(Mesh* shared, Object& owner) {
  const int32_t ownerID = owner.GetInstanceID();
  // The owner id stamped on the result makes a repeated call for the same owner return that mesh
  // instead of another copy.
  if (shared && shared->m_OwnerID == ownerID) return shared;
  if (!IsPlayModeActive())
    ErrorStringObject(
        "Instantiating mesh due to calling MeshFilter.mesh during edit mode. This will leak meshes. "
        "Please use MeshFilter.sharedMesh instead.",
        ownerID);
  if (shared && shared->GetVertexData().GetDataPtr() && shared->GetVertexData().GetDataSize() > 0) {
    auto* copy = static_cast<Mesh*>(CreateObjectFromClassID(kMeshClassID, 0, kMemBaseObject, kCreateObjectDefault));
    if (!copy) return nullptr;
    CopySerializedObject(*shared, *copy);
    copy->SetName(FormatString("%s Instance", shared->GetName()).c_str());
    copy->m_OwnerID = ownerID;
    return copy;
  }
  Mesh* mesh = shared;
  if (!mesh) mesh = static_cast<Mesh*>(CreateObjectFromClassID(kMeshClassID, 0, kMemBaseObject, kCreateObjectDefault));
  if (!mesh) return nullptr;
  mesh->ResetToDefaults();
  mesh->SetName(owner.GetName());
  mesh->m_OwnerID = ownerID;
  mesh->OnLoadComplete(kLoadCompleteAfterCopy);
  return mesh;
}

// --- Skin ----------------------------------------------------------------------------------------

void Mesh::SetSkin(const BoneInfluence* influences, uint32_t count) {
  UnshareMeshData();
  m_SharedData->m_Skin.assign(influences, influences + count);
  // The reduced skins, the highest bone index and the device skin buffers all describe the old
  // influences, so they must go as soon as the new ones are in.
  ReleaseSkinCaches();
  m_StateFlags |= kVerticesDirty;
}

void Mesh::SetBindPose(const Matrix4x4f* poses, uint32_t count) {
  UnshareMeshData();
  m_SharedData->m_BindPose.assign(poses, poses + count);
}

bool Mesh::AreBoneIndicesBelow(int32_t boneCount) {
  // -1 means not yet known. The skin is scanned once and the answer kept until ReleaseSkinCaches
  // resets it, so code that edits the influences has to call that. With a highest index of 4, a
  // bone count of 5 passes and 4 does not.
  if (m_MaxBoneIndex == -1) {
    int32_t highest = 0;
    for (const BoneInfluence& b : m_SharedData->m_Skin)
      for (int32_t index : b.boneIndex) {
        if (index < 0) {
          highest = -2;
          break;
        }
        highest = std::max(highest, index);
      }
    m_MaxBoneIndex = highest;
  }
  return m_MaxBoneIndex != -2 && m_MaxBoneIndex < boneCount;
}

// Four influences are returned as stored. The reduced forms are built on first request and cached
// in the shared record until ReleaseSkinCaches. They take the first slots of each vertex without
// looking for the strongest. Another count, or a mesh without a skin, gives null.
const void* Mesh::GetSkinInfluences(int bonesPerVertex) {
  MeshData& shared = *m_SharedData;
  if (shared.m_Skin.empty()) return nullptr;
  if (bonesPerVertex == 4) return shared.m_Skin.data();
  if (bonesPerVertex == 2) {
    if (shared.m_SkinTwoBones.empty()) {
      shared.m_SkinTwoBones.resize_initialized(shared.m_Skin.size());
      for (size_t i = 0; i < shared.m_Skin.size(); ++i) {
        const BoneInfluence& b = shared.m_Skin[i];
        // The two kept weights are scaled to add up to 1: 0.5 and 0.25 become 0.667 and 0.333. A
        // sum of zero gives zero weights, which avoids a division by zero.
        const float sum = b.weight[0] + b.weight[1];
        BoneInfluence2& out = shared.m_SkinTwoBones[i];
        out.weight[0] = sum != 0.0f ? b.weight[0] / sum : 0.0f;
        out.weight[1] = sum != 0.0f ? b.weight[1] / sum : 0.0f;
        out.boneIndex[0] = b.boneIndex[0];
        out.boneIndex[1] = b.boneIndex[1];
      }
    }
    return shared.m_SkinTwoBones.data();
  }
  if (bonesPerVertex == 1) {
    if (shared.m_SkinOneBone.empty()) {
      shared.m_SkinOneBone.resize_initialized(shared.m_Skin.size());
      for (size_t i = 0; i < shared.m_Skin.size(); ++i) shared.m_SkinOneBone[i] = shared.m_Skin[i].boneIndex[0];
    }
    return shared.m_SkinOneBone.data();
  }
  return nullptr;
}

// Drops what is derived from the influences, in memory and on the device; each part is rebuilt
// when next asked for.
void Mesh::ReleaseSkinCaches() {
  if (m_SharedData) {
    m_SharedData->m_SkinTwoBones.clear_dealloc();
    m_SharedData->m_SkinOneBone.clear_dealloc();
  }
  m_MaxBoneIndex = -1;
  DeleteSkinBuffers();
}

// --- Indices and submeshes -----------------------------------------------------------------------

SubMesh Mesh::GetSubMesh(uint32_t index, bool stripsAsTriangles) const {
  // Works on a copy, so the replaced fields never reach the stored submesh.
  SubMesh s = m_SharedData->m_SubMeshes[index];
  if ((stripsAsTriangles && s.topology == kMeshTriangleStrip) || (!stripsAsTriangles && s.topology == kMeshQuads)) {
    s.topology = kMeshTriangles;
    // TriangulateStripsAndQuads fills this range during the upload. It lies behind the mesh's own
    // indices and exists only in the device's buffer, so it must not be used to index
    // m_IndexBuffer.
    s.firstByte = s.triangulatedFirstByte;
    s.indexCount = s.triangulatedIndexCount;
  }
  return s;
}

const uint16_t* Mesh::GetSubMeshIndexData(uint32_t index) const {
  const dynamic_array<uint8_t>& ib = m_SharedData->m_IndexBuffer;
  const uint32_t first = m_SharedData->m_SubMeshes[index].firstByte;
  // An empty submesh at the end starts exactly at the buffer's size, so null is a normal answer
  // there and not only for an empty buffer.
  if (ib.empty() || first >= ib.size()) return nullptr;
  return reinterpret_cast<const uint16_t*>(ib.data() + first);
}

void Mesh::GetIndicesChecked(dynamic_array<int32_t>& out, uint32_t submesh) const {
  out.clear();
  if (submesh >= GetSubMeshCount()) {
    ErrorStringObject("Failed getting indices. Submesh index is out of bounds.", GetInstanceID());
    return;
  }
  const SubMesh& s = m_SharedData->m_SubMeshes[submesh];
  const uint16_t* indices = GetSubMeshIndexData(submesh);
  // The output was cleared at the start, so each early return leaves it empty.
  if (!indices) return;
  for (uint32_t i = 0; i < s.indexCount; ++i) out.push_back(indices[i]);
}

// Replaces the indices of one submesh and keeps the common buffer packed. The checks come before
// the buffer is changed, so after a false answer the indices and submeshes are as before. With
// kIndicesSizeOnly only the room is made, the values are not looked at and the pointer may be
// null.
bool Mesh::SetIndicesChecked(const void* indices, uint32_t count, uint32_t submesh, int32_t topology, uint32_t flags) {
  UnshareMeshData();
  const bool sizeOnly = (flags & kIndicesSizeOnly) != 0;
  if (!indices && count != 0 && !sizeOnly) {
    ErrorStringObject("failed setting triangles. triangles is NULL", GetInstanceID());
    return false;
  }
  if (submesh >= GetSubMeshCount()) {
    ErrorStringObject("Failed setting triangles. Submesh index is out of bounds.", GetInstanceID());
    return false;
  }
  if (topology == kMeshTriangles && count % 3 != 0) {
    ErrorStringObject("Failed setting triangles. The number of supplied triangle indices must be a multiple of 3.",
                      GetInstanceID());
    return false;
  }
  const bool wide = !(flags & kIndices16Bit);
  const uint32_t vertexCount = GetVertexCount();
  if (!sizeOnly) {
    for (uint32_t i = 0; i < count; ++i) {
      // A negative 32-bit index turns into a very large unsigned number and fails the same
      // comparison. Testing the full width here is what allows the narrowing to 16 bits further
      // down.
      const uint32_t index =
          wide ? uint32_t(static_cast<const int32_t*>(indices)[i]) : static_cast<const uint16_t*>(indices)[i];
      if (index >= vertexCount) {
        ErrorStringObject(FormatString("Failed setting triangles. Some indices are referencing out of bounds "
                                       "vertices. IndexCount: %d, VertexCount: %d",
                                       int(count), int(vertexCount)),
                          GetInstanceID());
        return false;
      }
    }
  }

  // Resize the submesh's byte range in place and repack the following submeshes.
  dynamic_array<uint8_t>& ib = m_SharedData->m_IndexBuffer;
  dynamic_array<SubMesh>& submeshes = m_SharedData->m_SubMeshes;
  SubMesh& s = submeshes[submesh];
  // Start and length are clamped to the buffer, so that a recorded range reaching past its end
  // cannot send the moves below outside it.
  const size_t first = std::min<size_t>(s.firstByte, ib.size());
  const size_t oldBytes = std::min<size_t>(size_t(s.indexCount) * 2, ib.size() - first);
  const size_t newBytes = size_t(count) * 2;
  const size_t oldSize = ib.size();
  // Opens a gap behind the old range. Growing submesh 0 from 6 to 9 indices with 3 more in submesh
  // 1: the buffer goes from 18 to 24 bytes, bytes 12 to 17 move to 18 to 23, and the gap is
  // zeroed. The buffer must grow before the move, and the zeros are what a size-only call finds in
  // the added room.
  if (newBytes > oldBytes) {
    ib.resize_uninitialized(oldSize + newBytes - oldBytes);
    const size_t tail = first + oldBytes;
    std::memmove(ib.data() + tail + (newBytes - oldBytes), ib.data() + tail, oldSize - tail);
    std::memset(ib.data() + tail, 0, newBytes - oldBytes);
  } else if (newBytes < oldBytes) {
    // Closes the gap: the bytes behind the old range end up at first + newBytes.
    const size_t removed = oldBytes - newBytes;
    std::memmove(ib.data() + first, ib.data() + first + removed, oldSize - first - removed);
    ib.resize_uninitialized(oldSize - removed);
  }
  s.firstByte = uint32_t(first);
  s.indexCount = count;
  s.topology = topology;
  // Each start follows from the submesh before it, so this runs forwards and only after the
  // changed submesh has its new count. In the example above submesh 1 now starts at byte 18.
  for (size_t i = submesh + 1; i < submeshes.size(); ++i)
    submeshes[i].firstByte = submeshes[i - 1].firstByte + 2 * submeshes[i - 1].indexCount;
  if (!sizeOnly && count) {
    auto* out = reinterpret_cast<uint16_t*>(ib.data() + first);
    for (uint32_t i = 0; i < count; ++i)
      out[i] = wide ? uint16_t(static_cast<const int32_t*>(indices)[i]) : static_cast<const uint16_t*>(indices)[i];
  }

  // The whole mesh stands in for the submesh, its vertices as the range and its box as the bounds,
  // which saves a scan of the indices.
  if (flags & kIndicesWholeMeshRange) {
    s.firstVertex = 0;
    s.vertexCount = vertexCount;
    s.localAABB = m_LocalAABB;
  } else {
    RecalculateSubMeshVertexRange(submesh);
    if (!(flags & kIndicesNoSubMeshBounds)) {
      RecalculateSubMeshBounds(submesh);
      NotifyObjects(kOnDidModifyMeshBounds);
      MeshUsers::Notify(*this, m_MeshUsers, MeshUsers::kBoundsChanged);
    }
  }
  if (flags & kIndicesMarkCollisionStale) m_CollisionData.MarkDirty();
  SetChannelsDirty(0, true);
  return true;
}

void Mesh::SetSubMeshCount(uint32_t count, bool recalculateBounds) {
  UnshareMeshData();
  dynamic_array<uint8_t>& ib = m_SharedData->m_IndexBuffer;
  dynamic_array<SubMesh>& submeshes = m_SharedData->m_SubMeshes;
  const uint32_t current = uint32_t(submeshes.size());
  if (count == 0) {
    ib.clear();
    submeshes.clear();
  } else if (count < current) {
    // Cuts the buffer where the first dropped submesh begins. This depends on the submeshes lying
    // in order, as SetIndicesChecked packs them, and the start has to be read before the list is
    // shortened.
    ib.resize_uninitialized(std::min<size_t>(submeshes[count].firstByte, ib.size()));
    submeshes.resize_initialized(count);
  } else if (count > current) {
    SubMesh fresh;
    // New submeshes are empty and start at the end of the buffer, where SetIndicesChecked will
    // make room for them.
    fresh.firstByte = uint32_t(ib.size());
    submeshes.resize_initialized(count, fresh);
    if (recalculateBounds) {
      RecalculateBounds();
      NotifyObjects(kOnDidModifyMeshBounds);
      MeshUsers::Notify(*this, m_MeshUsers, MeshUsers::kBoundsChanged);
    }
  }
}

// Swaps the two bytes of each index in place; a second call restores them.
void Mesh::SwapIndexEndianness() {
  dynamic_array<uint8_t>& ib = m_SharedData->m_IndexBuffer;
  for (size_t i = 0; i + 1 < ib.size(); i += 2) std::swap(ib[i], ib[i + 1]);
}

// Quads count as two triangles each, so 8 quad indices give 4. A strip of 5 indices gives 3,
// including degenerate triangles that TriangulateStripsAndQuads would leave out.
int32_t Mesh::GetPrimitiveCount() const {
  int32_t total = 0;
  for (const SubMesh& s : m_SharedData->m_SubMeshes) {
    const int32_t n = int32_t(s.indexCount);
    switch (s.topology) {
      case kMeshTriangles: total += n / 3; break;
      case kMeshTriangleStrip: total += n - 2; break;
      case kMeshQuads: total += (n / 4) * 2; break;
      case kMeshLines: total += n / 2; break;
      case kMeshLineStrip: total += n - 1; break;
      case kMeshPoints: total += n; break;
      default: break;
    }
  }
  return total;
}

// --- Bounds --------------------------------------------------------------------------------------

namespace {
AABB BoundsOf(const MinMaxAABB& box, bool any) {
  // With no point collected the answer is a zero-sized box at the origin, not a conversion of a
  // box that holds nothing.
  if (!any) return AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
  return AABB(box);
}
}  // namespace

void Mesh::RecalculateBounds() {
  // The submesh boxes lie in the shared record, so it has to belong to this mesh alone before they
  // are written.
  UnshareMeshData();
  StrideIterator<Vector3f> positions = GetChannelIterator<Vector3f>(kShaderChannelVertex, kChannelFormatFloat, 3);
  const uint32_t vertexCount = GetVertexCount();
  MinMaxAABB box;
  bool any = false;
  if (positions) {
    for (uint32_t v = 0; v < vertexCount; ++v) box.Encapsulate(positions[v]);
    any = vertexCount != 0;
    // Each shape offset is added to its base vertex at full strength, so the mesh's box also
    // covers each shape fully applied by itself. The submesh boxes are built from the base
    // positions alone and can be smaller.
    for (const BlendShapeVertex& b : m_Shapes.vertices) {
      if (b.index >= vertexCount) continue;
      box.Encapsulate(positions[b.index] + b.vertex);
    }
  }
  m_LocalAABB = BoundsOf(box, any);
  for (uint32_t s = 0; s < GetSubMeshCount(); ++s) RecalculateSubMeshBounds(s);
}

void Mesh::RecalculateBoundsAndNotify() {
  RecalculateBounds();
  NotifyObjects(kOnDidModifyMeshBounds);
  MeshUsers::Notify(*this, m_MeshUsers, MeshUsers::kBoundsChanged);
}

// Writes into the shared record, so the caller must have run UnshareMeshData, as RecalculateBounds
// and SetIndicesChecked do.
void Mesh::RecalculateSubMeshBounds(uint32_t submesh) {
  SubMesh& s = m_SharedData->m_SubMeshes[submesh];
  StrideIterator<Vector3f> positions = GetChannelIterator<Vector3f>(kShaderChannelVertex, kChannelFormatFloat, 3);
  const uint16_t* indices = GetSubMeshIndexData(submesh);
  // Counts the indices that really lie between firstByte and the end of the buffer: 20 bytes with
  // a start at 12 leave 4. A start past the end leaves 0 instead of wrapping round.
  const uint32_t available = uint32_t(
      (m_SharedData->m_IndexBuffer.size() - std::min<size_t>(s.firstByte, m_SharedData->m_IndexBuffer.size())) / 2);
  const uint32_t count = std::min(s.indexCount, available);
  MinMaxAABB box;
  bool any = false;
  if (positions && indices) {
    for (uint32_t i = 0; i < count; ++i) {
      // An index past the last vertex is skipped, so it cannot lead to a read outside the
      // positions.
      if (indices[i] >= GetVertexCount()) continue;
      box.Encapsulate(positions[indices[i]]);
      any = true;
    }
  }
  s.localAABB = BoundsOf(box, any);
}

void Mesh::RecalculateSubMeshVertexRange(uint32_t submesh) {
  SubMesh& s = m_SharedData->m_SubMeshes[submesh];
  const uint16_t* indices = GetSubMeshIndexData(submesh);
  // Without indices low would stay at 0xFFFF, above high, so the empty range is set here.
  if (!indices || s.indexCount == 0) {
    s.firstVertex = s.vertexCount = 0;
    return;
  }
  uint16_t low = 0xFFFF, high = 0;
  for (uint32_t i = 0; i < s.indexCount; ++i) {
    low = std::min(low, indices[i]);
    high = std::max(high, indices[i]);
  }
  s.firstVertex = low;
  // Both ends are included: indices from 4 to 9 give firstVertex 4 and a count of 6.
  s.vertexCount = uint32_t(high) - low + 1;
}

// Takes the box as given. The submesh boxes are not changed, and a later RecalculateBounds
// replaces it.
void Mesh::SetBounds(const AABB& bounds) {
  m_LocalAABB = bounds;
  NotifyObjects(kOnDidModifyMeshBounds);
  MeshUsers::Notify(*this, m_MeshUsers, MeshUsers::kBoundsChanged);
}

// --- GPU data ------------------------------------------------------------------------------------

void Mesh::UnshareMeshData() {
  // Copy on write: a sole holder writes in place, otherwise this mesh moves to its own copy and
  // the others keep the old record. References, pointers and iterators taken before the call may
  // belong to the old record, so take them again afterwards.
  if (m_SharedData->GetRefCount() == 1) return;
  MeshData* copy = NewWithLabel<MeshData>(kMemVertexData, *m_SharedData, GetMemoryLabel());
  m_SharedData->Release(kMemVertexData);
  m_SharedData = copy;
}

// The caller owes a Release for the added reference. While it is held, UnshareMeshData sends this
// mesh's writes to a copy.
MeshData* Mesh::AcquireSharedMeshData() {
  m_SharedData->AddRef();
  return m_SharedData;
}

SharedMeshRenderingData* Mesh::AcquireSharedMeshRenderingData() {
  m_RenderData->AddRef();
  return m_RenderData;
}

void Mesh::UnshareRenderingData() {
  if (m_RenderData->GetRefCount() == 1) return;
  // The copy gets buffers of its own at the next upload: releasing either record then never
  // deletes buffers the other still draws from.
  SharedMeshRenderingData* copy = NewWithLabel<SharedMeshRenderingData>(kMemVertexData);
  copy->m_VertexFormat = m_RenderData->m_VertexFormat;
  m_RenderData->Release(kMemVertexData);
  m_RenderData = copy;
  // The new record has no buffers yet, so vertices and indices both have to be sent before it can
  // be drawn.
  m_StateFlags |= kVerticesDirty | kIndicesDirty;
}

void Mesh::UploadMeshData() {
  GfxDevice* device = GetMainGfxDeviceForUploads();
  // Without a device the dirty marks stay set, so a later call can still do the upload.
  if (!device) return;
  const int32_t usage = (m_StateFlags & kDynamic) ? kGfxBufferUsageDynamic : kGfxBufferUsageStatic;
  const int32_t hint = (m_StateFlags & kRefilledEveryFrame) ? 1 : 0;
  // Has to come before the shared record is acquired: with that extra reference, swapping colours
  // would copy the whole record. Like UnshareRenderingData, it can also set dirty marks, so both
  // must run before the marks are tested.
  SetColorLayout(GetGpuCapabilities().meshColorLayoutFlag);
  UnshareRenderingData();
  MeshData* shared = AcquireSharedMeshData();  // given back by the device after the uploads
  SharedMeshRenderingData& record = *m_RenderData;
  const VertexData& vertices = shared->m_VertexData;

  if (m_StateFlags & kVerticesDirty) {
    DeleteSkinBuffers();
    for (int s = 0; s < kMaxVertexStreams; ++s) {
      const StreamInfo& stream = vertices.GetStream(s);
      if (stream.channelMask && vertices.GetVertexCount() > 0 && vertices.GetDataPtr()) {
        const bool created = !record.m_StreamBuffers[s];
        if (created) record.m_StreamBuffers[s] = device->CreateVertexBuffer();
        // The data goes by pointer into the shared record, which is why the reference taken above
        // is held until ReleaseSharedMeshData.
        device->UpdateBuffer(record.m_StreamBuffers[s], usage, hint,
                             uint32_t(stream.stride) * vertices.GetVertexCount(), vertices.GetDataPtr() + stream.offset,
                             kGfxBufferUpdateDataByPointer);
        // Labels change only with the buffer or the name (a label costs the driver a copy).
        if (created || m_RelabelBuffers) device->SetBufferDebugLabel(record.m_StreamBuffers[s], GetName());
        record.m_StreamStrides[s] = stream.stride;
      } else {
        // A stream that no longer has channels or vertices gives its buffer back, so no draw binds
        // outdated data from it.
        record.ReleaseVertexBuffer(s);
      }
    }
    record.m_VertexFormat = GetMeshVertexFormatManager().GetFormat(vertices.GetChannels());
  }

  if (m_StateFlags & kIndicesDirty) {
    const dynamic_array<uint8_t>& ib = shared->m_IndexBuffer;
    if (ib.size() < 2) {
      record.ReleaseIndexBuffer();
    } else {
      const bool created = !record.m_IndexBuffer;
      if (created) record.CreateIndexBuffer();
      bool needsTriangulation = false;
      for (const SubMesh& s : shared->m_SubMeshes)
        needsTriangulation |= s.topology == kMeshQuads || s.topology == kMeshTriangleStrip;
      if (record.m_IndexBuffer && needsTriangulation) {
        // Triangles are appended to a scratch copy, so the mesh's own buffer keeps just its
        // original indices. The scratch array dies at the end of this block, hence the update
        // without the by-pointer flag.
        dynamic_array<uint16_t> indices(kMemTempAlloc);
        indices.resize_uninitialized(ib.size() / 2);
        std::memcpy(indices.data(), ib.data(), indices.size() * 2);
        TriangulateStripsAndQuads(shared->m_SubMeshes, indices);
        device->UpdateBuffer(record.m_IndexBuffer, usage, hint, uint32_t(indices.size() * 2), indices.data(), 0);
      } else if (record.m_IndexBuffer) {
        // Dividing and multiplying by 2 drops an odd last byte.
        device->UpdateBuffer(record.m_IndexBuffer, usage, hint, uint32_t(ib.size() / 2 * 2), ib.data(),
                             kGfxBufferUpdateDataByPointer);
      }
      if (record.m_IndexBuffer && (created || m_RelabelBuffers))
        device->SetBufferDebugLabel(record.m_IndexBuffer, GetName());
    }
  }
  device->ReleaseSharedMeshData(shared);
  // The labels count as done only when vertices and indices were both sent. After a partial upload
  // the other buffers still carry the old name.
  if ((m_StateFlags & (kVerticesDirty | kIndicesDirty)) == (kVerticesDirty | kIndicesDirty)) m_RelabelBuffers = false;
  m_StateFlags &= uint8_t(~(kVerticesDirty | kIndicesDirty));
  DeleteSkinBuffers();
}

// Appends a triangle list for each strip or quad submesh and records where it lies. 8 quad indices
// at the start of a buffer of 8 get a list of 12 indices at byte 16.
void Mesh::TriangulateStripsAndQuads(dynamic_array<SubMesh>& submeshes, dynamic_array<uint16_t>& indices) {
  // Fixed before anything is appended, so the generated triangles are never taken for source
  // indices.
  const size_t ownCount = indices.size();
  for (SubMesh& s : submeshes) {
    const size_t first = s.firstByte / 2;
    if (first > ownCount) continue;
    const size_t n = std::min<size_t>(s.indexCount, ownCount - first);
    if (s.topology == kMeshTriangleStrip && n > 2) {
      const size_t start = indices.size();
      for (size_t l = 0; l + 2 < n; ++l) {
        const uint16_t a = indices[first + l], b = indices[first + l + 1], c = indices[first + l + 2];
        // Repeated indices join separate strips and have no area. The winding below goes by the
        // position in the strip, not by the triangles written, so skipping these does not upset
        // it.
        if (a == b || b == c || a == c) continue;
        // Each second triangle of a strip runs the other way round, so its first two indices are
        // exchanged: 0 1 2 3 gives 0 1 2 and 2 1 3.
        if (l % 2 == 0) {
          indices.push_back(a);
          indices.push_back(b);
        } else {
          indices.push_back(b);
          indices.push_back(a);
        }
        indices.push_back(c);
      }
      s.triangulatedFirstByte = uint32_t(start * 2);
      s.triangulatedIndexCount = uint32_t(indices.size() - start);
    } else if (s.topology == kMeshQuads && n > 3) {
      const size_t start = indices.size();
      for (size_t q = 0; q < n / 4; ++q) {
        const uint16_t a = indices[first + 4 * q], b = indices[first + 4 * q + 1], c = indices[first + 4 * q + 2],
                       d = indices[first + 4 * q + 3];
        // Splits the quad along the diagonal from a to c; both halves keep its winding.
        const uint16_t tris[6] = {a, b, c, a, c, d};
        for (uint16_t i : tris) indices.push_back(i);
      }
      s.triangulatedFirstByte = uint32_t(start * 2);
      s.triangulatedIndexCount = uint32_t((n / 4) * 6);
    }
  }
}

// Collects the index buffer, vertex streams and declaration for a draw, uploading pending changes
// first. On false the output is reset or has nothing to bind, and the draw must be left out.
bool Mesh::PrepareBuffersForDraw(Mesh& mesh, MeshBuffers& out, uint32_t requiredChannels, Mesh* additional,
                                 uint32_t flags) {
  // A mesh that is neither readable nor keeps its vertices may have no vertex bytes left in
  // memory. An upload would then find nothing to send and release the device buffers still in use.
  if ((mesh.m_IsReadable || mesh.m_KeepVertices) && (mesh.m_StateFlags & (kVerticesDirty | kIndicesDirty)))
    mesh.UploadMeshData();
  const SharedMeshRenderingData& record = *mesh.m_RenderData;
  if (!record.m_VertexFormat || mesh.GetVertexCount() == 0) {
    out = MeshBuffers();
    return false;
  }
  const bool append = (flags & kPrepareAppendStreams) != 0;
  // When appending, the output keeps its index buffer and streams, and this mesh's streams are put
  // behind them.
  if (!append) {
    out.indexBuffer = record.m_IndexBuffer;
    out.streamCount = 0;
  }
  bool overflow = false;
  auto appendStreams = [&out, &overflow](const SharedMeshRenderingData& r) {
    int added = 0;
    // Stops at the first stream without a buffer, so the streams in use have to be numbered
    // without gaps.
    for (int s = 0; s < kMaxVertexStreams && r.m_StreamBuffers[s]; ++s, ++added) {
      if (out.streamCount >= kMaxVertexStreams) {
        overflow = true;
        break;
      }
      out.streams[out.streamCount++] = VertexStreamSource{r.m_StreamBuffers[s], r.m_StreamStrides[s], 0};
    }
    return added;
  };
  appendStreams(record);
  uint32_t available = mesh.GetAvailableChannels();
  const MeshVertexFormat* additionalFormat = nullptr;
  // The additional mesh is not uploaded here; it contributes only if it already has buffers.
  if (additional && additional->m_RenderData && appendStreams(*additional->m_RenderData) > 0) {
    available |= additional->GetAvailableChannels();
    additionalFormat = additional->m_RenderData->m_VertexFormat;
  }
  out.availableChannels = available;
  out.layout = mesh.GetVertexData().GetChannels();
  if (!append) {
    if (GfxDevice* device = GetMainGfxDevice()) {
      // Default streams use up slots as well, so they can cause the same overflow as the meshes'
      // own.
      if (!AddDefaultVertexStreams(*device, out, mesh.GetVertexCount(), requiredChannels, available)) overflow = true;
      out.vertexDeclaration = record.m_VertexFormat->GetVertexDeclaration(*device, requiredChannels, additionalFormat);
    }
  }
  // The streams the declaration numbers must all be bound: a draw that needs more than four is
  // dropped rather than drawn with the wrong data.
  if (overflow) {
    ErrorStringObject(FormatString("Mesh '%s' needs more than %d vertex streams with its additional and default "
                                   "streams; the draw is skipped.",
                                   mesh.GetName(), kMaxVertexStreams),
                      mesh.GetInstanceID());
    out = MeshBuffers();
    return false;
  }
  return out.indexBuffer != nullptr || out.streamCount > 0;
}

// Creates the device copy of the influences on first use and keeps it until DeleteSkinBuffers.
GfxBuffer* Mesh::GetSkinBuffer(int bonesPerVertex) {
  const void* data = GetSkinInfluences(bonesPerVertex);
  if (!data) return nullptr;
  MeshBuffers buffers;
  // Has to come before the slot is looked up: a pending upload deletes the skin buffers, and a
  // pointer read earlier would then be to a deleted one.
  if (!PrepareBuffersForDraw(*this, buffers, GetAvailableChannels(), nullptr, 0)) return nullptr;
  const int slot = bonesPerVertex == 4 ? 2 : bonesPerVertex == 2 ? 1 : 0;
  if (m_SkinBuffers[slot]) return m_SkinBuffers[slot];
  GfxDevice* device = GetMainGfxDevice();
  if (!device) return nullptr;
  // Four influences are four float weights and four 32-bit bone indices, 32 bytes; two take 16,
  // and one is just its index, 4 bytes.
  const uint32_t bytesPerVertex = bonesPerVertex == 4 ? 32 : bonesPerVertex == 2 ? 16 : 4;
  m_SkinBuffers[slot] = device->CreateVertexBuffer();
  device->UpdateBuffer(m_SkinBuffers[slot], kGfxBufferUsageStatic, 0, bytesPerVertex * uint32_t(GetSkin().size()), data,
                       0);
  return m_SkinBuffers[slot];
}

void Mesh::DeleteSkinBuffers() {
  for (GfxBuffer*& buffer : m_SkinBuffers) {
    if (!buffer) continue;
    if (GfxDevice* device = GetMainGfxDevice()) device->DeleteBuffer(buffer);
    // An empty slot is what tells GetSkinBuffer to build the buffer again.
    buffer = nullptr;
  }
}

void Mesh::ConvertUnsupportedChannelFormats() {
  // Signed-byte vertex data is read by every device this engine drives; half floats only
  // where the capability record says so.
  if (GetGpuCapabilities().hasHalfFloatVertex) return;
  ChannelFormat formats[kShaderChannelCount];
  GetVertexData().GetChannelFormats(formats);
  uint32_t convert = 0;
  for (int c = 0; c < kShaderChannelCount; ++c) {
    if (!GetVertexData().HasChannel(c) || formats[c].format != kChannelFormatFloat16) continue;
    convert |= 1u << c;
    formats[c].format = kChannelFormatFloat;
    // A normal may be stored with another number of half components; as floats it takes three, the
    // shape CopyTransformed asks for.
    if (c == kShaderChannelNormal) formats[c].dimension = 3;
  }
  if (!convert) return;
  uint32_t streams[kMaxVertexStreams];
  GetVertexStreamsLayout(streams);
  // The channel set is unchanged, so only the recreate mask keeps ResizeVertices from returning
  // early. It also marks the vertices dirty.
  ResizeVertices(GetVertexCount(), GetAvailableChannels(), convert, formats, streams);
}

// The conversion comes before the upload, so the device is never sent a format it cannot read, and
// freeing memory comes last, because the upload reads from it.
void Mesh::PrepareForRendering() {
  ReleaseSkinCaches();
  ConvertUnsupportedChannelFormats();
  if (m_StateFlags & (kVerticesDirty | kIndicesDirty)) UploadMeshData();
  // Memory copies are dropped only for meshes that are neither readable nor skinned; the two keep
  // flags spare vertices and indices separately. Unsharing first means that other holders, such as
  // a device still reading an upload, keep their data.
  if (!m_IsReadable && m_SharedData->m_Skin.empty()) {
    UnshareMeshData();
    if (!m_KeepVertices) m_SharedData->m_VertexData.Deallocate();
    if (!m_KeepIndices) m_SharedData->m_IndexBuffer.clear_dealloc();
  }
}
