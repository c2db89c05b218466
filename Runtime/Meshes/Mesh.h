#pragma once
// The engine's geometry asset: vertex channels in a VertexData, one 16-bit index buffer cut into
// submeshes, bounds, blend shapes, bind poses and bone weights. Scripts and toolkits edit it
// every frame on the main thread; edits only mark data dirty, and the next draw preparation
// uploads what changed into device buffers (lazily). What the render side reads lives in a
// reference-counted record that is copied before any edit while someone else holds it.
//
// The render side's record (MeshData: vertex data, 16-bit indices, submeshes, bind poses, skin)
// and the device buffers (SharedMeshRenderingData) are both shared by count; each copy of a
// rendering record gets device buffers of its own, so releasing one never deletes buffers another
// still draws from. PrepareBuffersForDraw uploads what changed. Reads of stored meshes are
// untrusted: the vertex block must match its layout (at most 65535 vertices), compressed streams
// must match their counts, bit sizes and the vertex count ("Corrupt compressed mesh"), and
// CheckLoadedData drops bad indices, submesh ranges, skin and blend shapes with an error. Baked
// collision bytes are kept as read (and written back); the physics module gets them on the main
// thread when the mesh wakes. A writer of the other byte order (a transfer declaring
// IsSwappedWrite, such as the test fixtures' SwappedBinaryWriteTransfer) gets the index and
// vertex bytes swapped, since a swapped read swaps them after reading them as bytes, so a swapped
// write and read give back the same mesh.

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Core/Math/VectorKernels.h"  // BoneInfluence, BoneInfluence2
#include "Runtime/GfxDevice/SharedGfxData.h"
#include "Runtime/Meshes/VertexData.h"
#include "Runtime/Objects/MeshCollisionData.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/ObjectListNode.h"

class GfxBuffer;
class Mesh;
class MeshVertexFormat;
class SharedMeshRenderingData;
struct MessageIdentifier;
struct MeshBuffers;

/// Topology codes of a submesh.
enum MeshTopology : int32_t {
  kMeshTriangles = 0,
  kMeshTriangleStrip = 1,
  kMeshQuads = 2,
  kMeshLines = 3,
  kMeshLineStrip = 4,
  kMeshPoints = 5,
};

/// One submesh: its first seven words are the device's draw range.
struct SubMesh {
  int32_t topology = kMeshTriangles;
  uint32_t firstByte = 0;
  uint32_t indexCount = 0;
  int32_t baseVertex = 0;
  uint32_t firstVertex = 0;
  uint32_t vertexCount = 0;
  uint32_t reserved = 0;
  uint32_t triangulatedFirstByte = 0;
  uint32_t triangulatedIndexCount = 0;
  AABB localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
};

struct BlendShapeVertex {
  Vector3f vertex = Vector3f(0, 0, 0);
  Vector3f normal = Vector3f(0, 0, 0);
  Vector3f tangent = Vector3f(0, 0, 0);
  uint32_t index = 0;
};

struct MeshBlendShape {
  uint32_t firstVertex = 0;
  uint32_t vertexCount = 0;
  bool hasNormals = false;
  bool hasTangents = false;
};

struct MeshBlendShapeChannel {
  CoreString name;
  uint32_t nameHash = 0;
  int32_t frameIndex = 0;
  int32_t frameCount = 0;
};

struct BlendShapeData {
  dynamic_array<BlendShapeVertex> vertices = dynamic_array<BlendShapeVertex>(kMemDynamicArray);
  dynamic_array<MeshBlendShape> shapes = dynamic_array<MeshBlendShape>(kMemDynamicArray);
  dynamic_array<MeshBlendShapeChannel> channels = dynamic_array<MeshBlendShapeChannel>(kMemDynamicArray);
  dynamic_array<float> fullWeights = dynamic_array<float>(kMemDynamicArray);
  void Clear() {
    vertices.clear();
    shapes.clear();
    channels.clear();
    fullWeights.clear();
  }
};

/// What the render side may read while the main thread goes on: never written while shared.
class MeshData final : public SharedMeshData {
 public:
  explicit MeshData(MemoryLabel label);
  /// A deep copy of every array and the vertex data.
  MeshData(const MeshData& source, MemoryLabel label);

  const VertexDataView& GetVertexData() const override;
  const uint16_t* GetIndexData() const override;
  uint32_t GetIndexCount() const override { return uint32_t(m_IndexBuffer.size() / 2); }

  VertexData m_VertexData;
  dynamic_array<uint8_t> m_IndexBuffer;
  dynamic_array<SubMesh> m_SubMeshes;
  dynamic_array<Matrix4x4f> m_BindPose;
  dynamic_array<BoneInfluence> m_Skin;
  dynamic_array<BoneInfluence2> m_SkinTwoBones;
  dynamic_array<int32_t> m_SkinOneBone;

 private:
  mutable VertexDataView m_View;
};

/// A renderer told about its mesh's bounds changes (event 1) and destruction (event 0).
class MeshUser {
 public:
  MeshUser() : m_MeshUserNode(this) {}
  virtual ~MeshUser() = default;
  virtual void OnMeshBoundsChanged(Mesh& mesh) = 0;
  virtual void OnMeshDestroyed(Mesh& mesh) = 0;
  ObjectListNode<MeshUser> m_MeshUserNode;
};

namespace MeshUsers {
enum Event : int { kMeshDeleted = 0, kBoundsChanged = 1 };
void Notify(Mesh& mesh, ObjectList<MeshUser>& users, int event);
}  // namespace MeshUsers

/// Flags of Mesh::SetIndicesChecked.
enum SetIndicesFlags : uint32_t {
  kIndices16Bit = 1,
  kIndicesMarkCollisionStale = 4,
  kIndicesSizeOnly = 8,
  kIndicesWholeMeshRange = 16,
  kIndicesNoSubMeshBounds = 32,
};

/// Mesh::PrepareBuffersForDraw flag: append to the caller's buffers instead of replacing them.
constexpr uint32_t kPrepareAppendStreams = 1;

/// Where a mesh's vertex bytes are and how they are laid out, for code that reads them
/// directly (dynamic batching). The data stays the mesh's: valid until its next edit.
struct MeshVertexBufferInfo {
  VertexChannelLayout channels;
  StreamInfo streams[kMaxVertexStreams];
  const uint8_t* data = nullptr;
  uint32_t dataSize = 0;
  uint32_t vertexCount = 0;
};

class Mesh final : public NamedObject {
  VELTO_DECLARE_OBJECT_CLASS(Mesh, NamedObject)

 public:
  /// State flags. kSwappedColors: the colour bytes are stored in the device's swapped byte
  /// order (the capabilities' meshColorLayoutFlag), so that the upload needs no conversion.
  enum : uint8_t { kVerticesDirty = 1, kIndicesDirty = 2, kDynamic = 4, kRefilledEveryFrame = 8, kSwappedColors = 16 };

  Mesh(MemoryLabel label, ObjectCreationMode mode);
  ~Mesh() override;

  void OnBeforeDestroy() override { MainThreadCleanup(); }
  void OnLoadComplete(int32_t mode) override { AwakeFromLoad(mode); }
  void CompleteLoadedData() override;
  bool SkipInUnusedAssetScan() const override { return true; }
  void ResetToDefaults() override;
  /// The device buffers take the new name at the next upload.
  void SetName(const char* name) override;

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  // --- vertex layout and channels ----------------------------------------------------------------
  uint32_t GetVertexCount() const { return GetVertexData().GetVertexCount(); }
  uint32_t GetAvailableChannels() const { return GetVertexData().GetChannelMask(); }
  const VertexData& GetVertexData() const { return m_SharedData->m_VertexData; }
  /// Streams for added or re-created channels: the skinned split when the mesh has bone
  /// weights or blend-shape channels, else the current masks with stream 0 taking the rest.
  void GetVertexStreamsLayout(uint32_t out[kMaxVertexStreams]) const;
  void ResizeVertices(uint32_t vertexCount, uint32_t wantedChannels, uint32_t recreateChannels,
                      const ChannelFormat formats[kShaderChannelCount], const uint32_t streams[kMaxVertexStreams]);
  void SetVertexChannels(uint32_t vertexCount, uint32_t channels);
  void SetChannelFormat(int channel, uint8_t format, uint8_t dimension);
  void RemoveVertexChannel(int channel);

  /// The channel's strided iterator at vertex 0 (or at vertex `GetVertexCount()` for the
  /// end), null when it is stored in another format or with fewer components.
  template <class T>
  StrideIterator<T> GetChannelIterator(int channel, uint8_t format, uint8_t minDimension, bool end = false) const {
    const ChannelInfo& c = GetVertexData().GetChannel(channel);
    if (c.format != format || c.dimension < minDimension) return {};
    return GetVertexData().GetChannelIterator<T>(channel, end ? GetVertexCount() : 0);
  }

  void GetVertices(Vector3f* out) const;
  void GetNormals(Vector3f* out) const;
  void GetTangents(Vector4f* out) const;
  void GetColors(ColorRGBAf* out) const;
  void GetColors32(ColorRGBA32* out) const;
  void GetUVs(int set, float* out, int dimension) const;
  void GetVertexBufferInfo(MeshVertexBufferInfo& out) const;

  void SetVertices(const Vector3f* positions, uint32_t count);
  void SetNormals(const Vector3f* normals, uint32_t count);
  void SetTangents(const Vector4f* tangents, uint32_t count);
  void SetColors32(const ColorRGBA32* colors, uint32_t count);
  /// Four-float colours.
  void SetVertexChannelChecked(const ColorRGBAf* colors, uint32_t count);
  void SetUVs(int set, const float* values, int dimension, uint32_t count);
  void SetUVs2D(int set, const Vector2f* values, uint32_t count) {
    SetUVs(set, values ? &values->x : nullptr, 2, count);
  }

  void Clear(bool keepVertexLayout);
  /// Takes the source's vertex layout and data with positions, normals and tangents
  /// transformed by the matrix, and its indices, submeshes and skin; the bounds are copied
  /// untransformed (the caller transforms them).
  void CopyTransformed(const Mesh& source, const Matrix4x4f& matrix);
  /// The owner's private mesh: the shared one when it already belongs to the owner, else a
  /// copy named "<name> Instance" (or, without vertex bytes to copy, a fresh mesh named after
  /// the owner) that belongs to it.
  static Mesh* InstantiateForOwner(Mesh* shared, Object& owner);
  int32_t GetOwnerID() const { return m_OwnerID; }
  void MarkDynamic() { m_StateFlags |= kDynamic; }
  void SetRefilledEveryFrame(bool on) {
    m_StateFlags = uint8_t(on ? m_StateFlags | kRefilledEveryFrame : m_StateFlags & ~kRefilledEveryFrame);
  }
  uint8_t GetStateFlags() const { return m_StateFlags; }
  /// Lays the 32-bit colours out again (each colour's bytes reversed) when their order differs
  /// from `swapped`; the colour readers and writers keep the usual order either way.
  void SetColorLayout(bool swapped);
  bool HasSwappedColors() const { return (m_StateFlags & kSwappedColors) != 0; }
  bool GetIsReadable() const { return m_IsReadable; }
  void SetIsReadable(bool readable) { m_IsReadable = readable; }
  void SetKeepVertices(bool keep) { m_KeepVertices = keep; }
  void SetKeepIndices(bool keep) { m_KeepIndices = keep; }
  uint8_t GetMeshCompression() const { return m_MeshCompression; }
  void SetMeshCompression(uint8_t level) { m_MeshCompression = level; }
  int32_t GetMeshUsageFlags() const { return m_MeshUsageFlags; }
  void SetMeshUsageFlags(int32_t flags) { m_MeshUsageFlags = flags; }
  void SetChannelsDirty(uint32_t channels, bool indicesChanged);
  void NotifyObjects(const MessageIdentifier& message);

  // --- skin and blend shapes ---------------------------------------------------------------------
  const dynamic_array<BoneInfluence>& GetSkin() const { return m_SharedData->m_Skin; }
  void SetSkin(const BoneInfluence* influences, uint32_t count);
  const dynamic_array<Matrix4x4f>& GetBindPose() const { return m_SharedData->m_BindPose; }
  void SetBindPose(const Matrix4x4f* poses, uint32_t count);
  BlendShapeData& GetBlendShapes() { return m_Shapes; }
  const BlendShapeData& GetBlendShapes() const { return m_Shapes; }
  dynamic_array<uint32_t>& GetBoneNameHashes() { return m_BoneNameHashes; }
  uint32_t GetRootBoneNameHash() const { return m_RootBoneNameHash; }
  void SetRootBoneNameHash(uint32_t hash) { m_RootBoneNameHash = hash; }
  bool AreBoneIndicesBelow(int32_t boneCount);
  /// m_Skin for 4, the cached two-bone or one-bone arrays for 2 and 1; null otherwise.
  const void* GetSkinInfluences(int bonesPerVertex);
  void ReleaseSkinCaches();

  // --- indices, submeshes and bounds -------------------------------------------------------------
  uint32_t GetSubMeshCount() const { return uint32_t(m_SharedData->m_SubMeshes.size()); }
  /// The draw range of a submesh; strips (with the flag) or quads (without it) come back as
  /// their triangulated range.
  SubMesh GetSubMesh(uint32_t index, bool stripsAsTriangles) const;
  const SubMesh& GetSubMeshFull(uint32_t index) const { return m_SharedData->m_SubMeshes[index]; }
  const uint16_t* GetSubMeshIndexData(uint32_t index) const;
  const dynamic_array<uint8_t>& GetIndexBuffer() const { return m_SharedData->m_IndexBuffer; }
  void GetIndicesChecked(dynamic_array<int32_t>& out, uint32_t submesh) const;
  bool SetIndicesChecked(const void* indices, uint32_t count, uint32_t submesh, int32_t topology, uint32_t flags);
  bool SetTriangles(const int32_t* indices, uint32_t count, uint32_t submesh, int32_t topology = kMeshTriangles) {
    return SetIndicesChecked(indices, count, submesh, topology, kIndicesMarkCollisionStale);
  }
  void SetSubMeshCount(uint32_t count, bool recalculateBounds);
  void SwapIndexEndianness();
  int32_t GetPrimitiveCount() const;

  void RecalculateBounds();
  void RecalculateBoundsAndNotify();
  void RecalculateSubMeshBounds(uint32_t submesh);
  void RecalculateSubMeshVertexRange(uint32_t submesh);
  void SetBounds(const AABB& bounds);
  const AABB& GetBounds() const { return m_LocalAABB; }

  // --- GPU data ----------------------------------------------------------------------------------
  void UnshareMeshData();
  MeshData* AcquireSharedMeshData();
  SharedMeshRenderingData* AcquireSharedMeshRenderingData();
  MeshData* GetSharedMeshData() const { return m_SharedData; }
  SharedMeshRenderingData* GetRenderingData() const { return m_RenderData; }
  /// Gives the mesh a record of its own (with its own device buffers, made by the next
  /// upload) when others hold the current one.
  void UnshareRenderingData();
  void UploadMeshData();
  static bool PrepareBuffersForDraw(Mesh& mesh, MeshBuffers& out, uint32_t requiredChannels, Mesh* additional,
                                    uint32_t flags);
  /// Appends triangle-list copies of the strip and quad submeshes to `indices` (which holds the
  /// mesh's own indices) and records their ranges in the submeshes.
  static void TriangulateStripsAndQuads(dynamic_array<SubMesh>& submeshes, dynamic_array<uint16_t>& indices);
  GfxBuffer* GetSkinBuffer(int bonesPerVertex);
  void DeleteSkinBuffers();
  void PrepareForRendering();
  void ConvertUnsupportedChannelFormats();

  // --- collision ---------------------------------------------------------------------------------
  MeshCollisionData& GetCollisionData() { return m_CollisionData; }
  void* GetCollisionTriangleMesh() { return m_CollisionData.GetTriangleMesh(*this); }
  void* GetCollisionConvexMesh() { return m_CollisionData.GetConvexMesh(*this); }
  const dynamic_array<uint8_t>& GetBakedConvexCollisionMesh() const { return m_BakedConvexCollisionMesh; }
  const dynamic_array<uint8_t>& GetBakedTriangleCollisionMesh() const { return m_BakedTriangleCollisionMesh; }

  // --- users -------------------------------------------------------------------------------------
  ObjectList<Object>& GetObjectList() { return m_ObjectList; }
  ObjectList<MeshUser>& GetMeshUsers() { return m_MeshUsers; }
  uint32_t GetMeshPoolIndex() const { return m_MeshPoolIndex; }

  void MainThreadCleanup();
  void AwakeFromLoad(int32_t mode);

  /// The vertex data of a record being rebuilt by a reader (private data only).
  VertexData& GetWritableVertexData() { return m_SharedData->m_VertexData; }
  dynamic_array<uint8_t>& GetWritableIndexBuffer() { return m_SharedData->m_IndexBuffer; }
  dynamic_array<SubMesh>& GetWritableSubMeshes() { return m_SharedData->m_SubMeshes; }
  dynamic_array<BoneInfluence>& GetWritableSkin() { return m_SharedData->m_Skin; }

 private:
  template <class TransferFunction>
  void TransferVertexDataAndIndices(TransferFunction& transfer, bool plain);
  template <class TransferFunction>
  void TransferLegacyChannels(TransferFunction& transfer);
  void CheckLoadedData();
  void CreateCookedCollisionMeshes();
  bool CheckVertexCount(uint32_t count, const char* name) const;
  void SetChannel(int channel, uint8_t format, uint8_t dimension, const void* data, uint32_t count);

  MeshData* m_SharedData = nullptr;
  SharedMeshRenderingData* m_RenderData = nullptr;
  uint8_t m_MeshCompression = 0;
  bool m_IsReadable = true;
  bool m_KeepVertices = false;
  bool m_KeepIndices = false;
  uint8_t m_StateFlags = kVerticesDirty | kIndicesDirty;
  AABB m_LocalAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
  BlendShapeData m_Shapes;
  dynamic_array<uint32_t> m_BoneNameHashes;
  uint32_t m_RootBoneNameHash = 0;
  int32_t m_MaxBoneIndex = -1;
  GfxBuffer* m_SkinBuffers[3] = {nullptr, nullptr, nullptr};
  MeshCollisionData m_CollisionData;
  dynamic_array<uint8_t> m_BakedConvexCollisionMesh = dynamic_array<uint8_t>(kMemPhysics);
  dynamic_array<uint8_t> m_BakedTriangleCollisionMesh = dynamic_array<uint8_t>(kMemPhysics);
  bool m_CookedDataPending = false;
  bool m_RelabelBuffers = false;
  int32_t m_MeshUsageFlags = 0;
  uint32_t m_MeshPoolIndex = 0;
  ObjectList<Object> m_ObjectList;
  ObjectList<MeshUser> m_MeshUsers;
  int32_t m_OwnerID = 0;
};

/// Records the Mesh implementation with the class registry (before the class list registers).
void RegisterMeshClasses();
