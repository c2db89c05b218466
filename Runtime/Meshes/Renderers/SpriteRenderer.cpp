// Sections: the batch job; SpriteRenderer; animation binding.

#include "Runtime/Meshes/Renderers/SpriteRenderer.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Runtime/Camera/DrawBatchFrame.h"
#include "Runtime/Camera/SharedShaderPropertySheet.h"
#include "Runtime/Core/Callbacks/EngineCallbackLists.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Files/BuiltinResourceTable.h"
#include "Runtime/GfxDevice/DynamicBatching.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Materials/Material.h"
#include "Runtime/Meshes/MeshTransfer.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Meshes/Renderers/Sprite.h"
#include "Runtime/Objects/AnimationBinding.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Serialization/Transfers.h"
#include "Runtime/ShaderValues/ColorSpace.h"
#include "Runtime/ShaderValues/FastPropertyName.h"
#include "Runtime/Textures/Texture2D.h"

namespace {
PPtr<Material> s_DefaultSpriteMaterial;
// Shader property ids, with -1 meaning not looked up yet.
int32_t s_MainTex = -1, s_AlphaTex = -1, s_MainTexTexelSize = -1;
constexpr char kExternalAlphaKeyword[] = "ETC1_EXTERNAL_ALPHA";
// Counts of the latest RenderMultiple call only; each call clears them first, even one that draws
// nothing.
SpriteBatchStats s_LastStats;

void InitPropertyNames() {
  // The three ids are set together, so testing one is enough, and repeated calls cost a single
  // compare.
  if (s_MainTex >= 0) return;
  s_MainTex = FastPropertyName::IdForName("_MainTex");
  s_AlphaTex = FastPropertyName::IdForName("_AlphaTex");
  s_MainTexTexelSize = FastPropertyName::IdForName("_MainTex_TexelSize");
}

// Answers the RectTransform's question about a sprite's size. False, with the layout untouched,
// when the component is no sprite renderer or its sprite does not resolve.
bool QuerySpriteLayout(Component& component, RectTransformSpriteLayout& layout) {
  auto* renderer = dynamic_cast<SpriteRenderer*>(&component);
  Sprite* sprite = renderer ? renderer->GetSprite() : nullptr;
  if (!sprite) return false;
  layout.rectWidth = sprite->GetRect().width;
  layout.rectHeight = sprite->GetRect().height;
  layout.pixelsPerUnit = sprite->GetPixelsToUnits();
  // The flips are left out on purpose of the call's arguments: the layout gets the unmirrored box,
  // whatever the renderer's flip flags say.
  const AABB bounds = sprite->GetLocalBounds(false, false);
  layout.boundsMin = Vector2f(bounds.GetCenter().x - bounds.GetExtent().x, bounds.GetCenter().y - bounds.GetExtent().y);
  return true;
}

/// How many renderers RenderMultiple reads ahead in one tight pass: the renderers lie apart in
/// memory, and their loads overlap only when nothing else sits between them.
constexpr int32_t kSpriteGatherBlock = 64;

/// What the batch reads of a renderer, gathered a block at a time.
struct GatheredSprite {
  ColorRGBAf color;
  int32_t spriteID;
  bool flipX;
  bool flipY;
};

/// The sprite references of one RenderMultiple call. A renderer drawing the sprite of the node
/// before resolves it without a second lookup (no sprite changes while the list is drawn), and
/// the references of such a run are taken together, in one atomic operation instead of one per
/// sprite, before any job that gives them back is scheduled (Flush).
class SpriteReferences {
 public:
  // The first sprite of a run takes its reference at once in AcquireRenderData; later ones are
  // only counted. Five nodes in a row with one sprite cost an AddRef of 1, then an AddRef of 4 in
  // Flush.
  SpriteReferences() = default;
  SpriteReferences(const SpriteReferences&) = delete;
  SpriteReferences& operator=(const SpriteReferences&) = delete;
  ~SpriteReferences() { Flush(); }

  /// As SpriteRenderer::AcquireRenderData: the data with one reference for the caller, or null.
  SharedSpriteRenderData* Acquire(const SpriteRenderer& renderer) { return Acquire(renderer, renderer.GetSpriteID()); }
  /// The same with the renderer's sprite id already read.
  SharedSpriteRenderData* Acquire(const SpriteRenderer& renderer, int32_t id) {
    // Id 0 never matches, because it is also the starting value of m_Sprite. A null answer is
    // remembered too, so a run of nodes whose sprite has no mesh looks it up once.
    if (id != 0 && id == m_Sprite) {
      if (m_Data) ++m_Pending;
      return m_Data;
    }
    // The pending count belongs to the old m_Data, so it must be settled before that pointer is
    // replaced.
    Flush();
    m_Sprite = id;
    m_Data = renderer.AcquireRenderData();
    return m_Data;
  }
  /// Gives back one reference that Acquire answered.
  void Release(SharedSpriteRenderData* data) {
    // A reference that was only counted is given back by uncounting it. With nothing pending, the
    // reference was really taken and needs a real release.
    if (data == m_Data && m_Pending > 0) {
      --m_Pending;
      return;
    }
    data->Release(kMemSprites);
  }
  // Must run before any job that holds these references starts: a job releases its whole run, and
  // without the pending ones taken the count would drop too far. The sprite and its data stay
  // remembered, so a run may go on into the next batch.
  void Flush() {
    if (m_Pending > 0) m_Data->AddRef(m_Pending);
    m_Pending = 0;
  }

 private:
  int32_t m_Sprite = 0;
  SharedSpriteRenderData* m_Data = nullptr;  // the sprite's own reference keeps it alive
  int32_t m_Pending = 0;                     // references answered but not yet taken
};

/// The vertex format of a sprite channel mask (one stream, default channel formats).
MeshVertexFormat* SpriteVertexFormat(uint32_t mask) { return GetMeshVertexFormatManager().GetFormatForChannels(mask); }
}  // namespace

const SpriteBatchStats& GetLastSpriteBatchStats() { return s_LastStats; }

// Bits 0, 2 and 3 are on for every pass; bits 1 and 7 are kept only when the pass asks for them. A
// pass mask of 0 gives 0x0D, and 0xFF gives 0x8F. Stride, vertex format and vertex writer must all
// use this same mask.
uint32_t GetSpriteChannelMask(uint32_t passChannels) {
  uint32_t mask = (passChannels & 0x82u) | 0x0Du;
  // A pass reading tangents gets normals too, so the declaration matches what is written.
  if (mask & kShaderChannelMaskTangent) mask |= kShaderChannelMaskNormal;
  return mask;
}

namespace {
/// The colour as bytes: each component clamped to 0..1 (NaN gives 0), times 255 plus 0.5,
/// truncated; the same bytes as ColorRGBAf::ToColorRGBA32, without branches.
inline ColorRGBA32 TintBytes(const ColorRGBAf& c) {
  ColorRGBA32 out;
#if defined(__SSE2__)
  // The operand order matters: _mm_max_ps answers its second operand when either is NaN, so zero
  // has to stand second.
  __m128 v = _mm_max_ps(_mm_loadu_ps(&c.r), _mm_setzero_ps());  // NaN: the second operand
  v = _mm_min_ps(v, _mm_set1_ps(1.0f));
  // Adding 0.5 before the truncation rounds to nearest: 0.5 becomes 127.5 + 0.5 = 128, and 1.0
  // becomes 255.5, cut to 255.
  const __m128i words = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(v, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
  // Narrows four 32-bit values to 16 and then 8 bits; the low four bytes are r, g, b, a in memory
  // order. The values are already within 0..255, so the saturation changes nothing.
  const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(words, words), _mm_setzero_si128());
  const uint32_t packed = uint32_t(_mm_cvtsi128_si32(bytes));
  std::memcpy(&out, &packed, 4);
#else
  out = c.ToColorRGBA32();
#endif
  return out;
}
}  // namespace

ColorRGBA32 SpriteTintToColor32(const ColorRGBAf& tint, bool linear) {
  if (!linear) return TintBytes(tint);
  // Alpha is coverage, not a gamma-encoded colour, so it passes through unconverted.
  return TintBytes(ColorRGBAf(GammaToLinear(tint.r), GammaToLinear(tint.g), GammaToLinear(tint.b), tint.a));
}

// --- the batch job -------------------------------------------------------------------------------

void RunSpriteBatchJob(void* geometryJobData) {
  // Runs either on a job worker or inline in RenderMultiple. It writes the job's sprites one after
  // another when it has buffers, and gives back the job's references in either case.
  auto* data = static_cast<GeometryJobData*>(geometryJobData);
  auto* job = static_cast<SpriteBatchJobData*>(data->userData);
  // Tells ScheduleSpriteJobs that the references have been handled, even if there was no buffer to
  // write to.
  job->ran = true;
  uint8_t* vertices = static_cast<uint8_t*>(data->vertexData);
  uint16_t* indices = static_cast<uint16_t*>(data->indexData);
  if (vertices && indices && job->count > 0) {
    // Indices count from the start of the batch's chunk, not of this job's part, which lets one
    // draw cover all jobs. With firstVertex 40 and four-vertex sprites the bases are 40, 44, 48.
    uint32_t base = job->firstVertex;
    // Sprites often repeat within a job: their arrays are read once per run.
    const SharedSpriteRenderData* current = nullptr;
    const BatchSpriteVertex* spriteVertices = nullptr;
    const uint16_t* spriteIndices = nullptr;
    uint32_t vertexCount = 0, indexCount = 0;
    for (uint32_t k = 0; k < job->count; ++k) {
      const SharedSpriteRenderData* sprite = job->sprites[k];
      if (sprite != current) {
        current = sprite;
        // The arrays are reinterpreted, not converted, so SpriteVertex and BatchSpriteVertex must
        // keep the same layout. The sizes still match those RenderMultiple added up, because the
        // held reference makes a writer copy the record first.
        spriteVertices = reinterpret_cast<const BatchSpriteVertex*>(sprite->vertices.data());
        spriteIndices = sprite->indices.data();
        vertexCount = uint32_t(sprite->vertices.size());
        indexCount = uint32_t(sprite->indices.size());
      }
      const ColorRGBA32 color = SpriteTintToColor32(job->colors[k], job->linearColorSpace);
      // The cast to 16 bits depends on RenderMultiple closing a batch before its total reaches
      // kSpriteBatchVertexLimit.
      WriteSpriteVertices(vertices, indices, job->channelMasks[k], job->matrices[k], spriteVertices, vertexCount,
                          spriteIndices, indexCount, color, uint16_t(base));
      base += vertexCount;
    }
  }
  // The references go back once everything is written, a run of one sprite's references in
  // one atomic operation: workers sharing a sprite then do not pass its count's cache line
  // between them once per sprite. The arrays are only read here (the drawing thread writes
  // them again for the next frame); the count says that nothing is held any more.
  for (uint32_t k = 0; k < job->count;) {
    SharedSpriteRenderData* sprite = job->sprites[k];
    uint32_t run = 1;
    while (k + run < job->count && job->sprites[k + run] == sprite) ++run;
    // Sprites A, A, A, B give a release of 3 and then one of 1. The data may be freed here, so
    // nothing below may read it.
    sprite->Release(kMemSprites, int32_t(run));
    k += run;
  }
  // A second run of the same job would then neither write nor release anything.
  job->count = 0;
}

// --- SpriteRenderer ------------------------------------------------------------------------------

SpriteRenderer::SpriteRenderer(MemoryLabel label, ObjectCreationMode mode) : Super(kRendererTypeSprite, label, mode) {
  m_ShadowCastingMode = 0;
  m_ReceiveShadows = 0;
  m_LightProbeUsage = 0;
  m_ReflectionProbeUsage = 0;
}

SpriteRenderer::~SpriteRenderer() = default;

void SpriteRenderer::InitializeClass() {
  InitPropertyNames();
  // The default material is a builtin resource, looked up by this callback once graphics are up
  // rather than here.
  GetEngineCallbackLists().didInitializeGraphics.Register(&SpriteRenderer::LoadDefaultSpriteMaterial);
  SetRectTransformSpriteQuery(&QuerySpriteLayout);
  SpriteRendererAnimationBinding::Register();
}

void SpriteRenderer::CleanupClass() {
  SpriteRendererAnimationBinding::Unregister();
  GetEngineCallbackLists().didInitializeGraphics.Unregister(&SpriteRenderer::LoadDefaultSpriteMaterial);
  SetRectTransformSpriteQuery(nullptr);
  s_DefaultSpriteMaterial = PPtr<Material>();
}

void SpriteRenderer::LoadDefaultSpriteMaterial() {
  BuiltinResourceTable* table = GetBuiltinResourceTable();
  Object* material = table ? table->GetResource(kMaterialClassID, "Sprites-Default.mat") : nullptr;
  // Without a table or the resource the reference becomes id 0, which resolves to no material.
  s_DefaultSpriteMaterial = PPtr<Material>(material ? material->GetInstanceID() : 0);
}

Material* SpriteRenderer::GetDefaultSpriteMaterial() { return s_DefaultSpriteMaterial.Dereference(); }

Sprite* SpriteRenderer::GetSprite() const { return m_Sprite.Dereference(); }

void SpriteRenderer::OnLoadComplete(int32_t mode) {
  Super::OnLoadComplete(mode);
  // The box and the material properties both derive from the serialized sprite and flips, so they
  // are rebuilt after loading.
  SetBoundsDirty();
  SetupMaterialProperties();
}

void SpriteRenderer::OnReset() {
  Super::OnReset();
  SetMaterialCount(1);
  // A reset renderer gets exactly one slot, the only one Render accepts.
  SetMaterialRefAt(s_DefaultSpriteMaterial.GetInstanceID(), 0);
}

void SpriteRenderer::SetSprite(int32_t instanceID) {
  // Setting the same sprite again is free, which matters for animation, where SetPPtrValue may
  // repeat one value.
  if (instanceID == m_Sprite.GetInstanceID()) return;
  m_Sprite = PPtr<Sprite>(instanceID);
  SetBoundsDirty();
  SetupMaterialProperties();
}

// Puts the sprite's texture, its texel size and any alpha texture into the renderer's own property
// sheet, then switches the external alpha keyword on its materials to match. Without a sprite
// nothing is touched.
void SpriteRenderer::SetupMaterialProperties() {
  Sprite* sprite = GetSprite();
  if (!sprite) return;
  InitPropertyNames();
  ShaderPropertySheet& sheet = GetWritableCustomProperties();
  const SpriteRenderData& rd = sprite->GetRenderData();
  // A texture that does not resolve still writes id 0 and a zero texel size, so values of the
  // sprite before do not stay in the sheet.
  int32_t id = 0;
  Vector4f texel(0, 0, 0, 0);
  if (Texture2D* texture = rd.texture.Dereference()) {
    id = texture->GetTextureId().m_ID;
    texel = Vector4f(texture->GetTexelSizeX(), texture->GetTexelSizeY(), float(texture->GetDataWidth()),
                     float(texture->GetDataHeight()));
  }
  sheet.Reserve(3);
  sheet.SetTextureId(s_MainTex, id, kTexDim2D);
  sheet.SetVector(s_MainTexTexelSize, texel, false);
  Texture2D* alpha = rd.alphaTexture.Dereference();
  if (alpha) sheet.SetTextureId(s_AlphaTex, alpha->GetTextureId().m_ID, kTexDim2D);
  // The hash covers the sheet's contents, so it has to be computed after the last property is set.
  m_CustomProperties->SetHash(sheet.ComputeHash());
  for (int32_t i = 0; i < GetMaterialCount(); ++i) {
    Material* material = m_Materials[size_t(i)].Dereference();
    if (!material) continue;
    if (alpha)
      material->EnableKeyword(kExternalAlphaKeyword);
    else
      material->DisableKeyword(kExternalAlphaKeyword);
  }
}

void SpriteRenderer::UpdateLocalAABB() {
  Sprite* sprite = GetSprite();
  // Without a sprite the box is a point at the local origin.
  m_TransformInfo.localAABB =
      sprite ? sprite->GetLocalBounds(m_FlipX, m_FlipY) : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}

// Refreshes the matrix first, then the local box, then the world box, since the last depends on
// both others. The matrix and local box are rebuilt only when marked dirty; the world box is
// rebuilt on each call.
void SpriteRenderer::UpdateTransformInfo() {
  Transform* t = GetTransformForRendering();
  if (m_TransformDirty) {
    uint32_t type = 0;
    if (t)
      type = t->CalculateLocalToWorld(m_TransformInfo.worldMatrix);
    else
      m_TransformInfo.worldMatrix = Matrix4x4f::identity;
    // The low three bits are replaced by 2 and the higher ones kept: a type of 13 becomes 8 | 2 =
    // 10. Without a transform the result is 2.
    m_TransformInfo.transformType = int32_t((type & ~7u) | 2u);
  }
  if (m_BoundsDirty) UpdateLocalAABB();
  TransformAABBByCorners(m_TransformInfo.localAABB, m_TransformInfo.worldMatrix, m_TransformInfo.worldAABB);
}

// The caller owns one reference and must release it. An unresolved sprite or an empty mesh answers
// null without taking one, so data handed out always has at least one vertex and one index.
SharedSpriteRenderData* SpriteRenderer::AcquireRenderData() const {
  Sprite* sprite = GetSprite();
  if (!sprite) return nullptr;
  SharedSpriteRenderData& data = sprite->GetRenderData().GetSharedData();
  if (data.vertices.empty() || data.indices.empty()) return nullptr;
  data.AddRef();
  return &data;
}

// Draws this one sprite from its own dynamic chunk. Only the flips are applied to the vertices
// here; the world matrix must already be set on the device, as RenderMultiple does before calling
// this.
void SpriteRenderer::Render(int32_t subsetIndex, const VertexInputAssignment& channels) {
  if (subsetIndex >= 1) {
    WarningString(
        FormatString("%s has more than 1 material attached to its SpriteRenderer. Use Debug Inspector to "
                     "reset the SpriteRenderer's material list.",
                     m_GameObject ? m_GameObject->GetName() : GetName()));
    return;
  }
  SharedSpriteRenderData* data = AcquireRenderData();
  if (!data) return;
  GfxDevice* device = GetMainGfxDevice();
  if (!device) {
    data->Release(kMemSprites);
    return;
  }
  const uint32_t mask = GetSpriteChannelMask(channels.channelMask);
  const uint32_t stride = GetBatchGeometryStride(mask);
  DynamicVBO& vbo = device->GetDynamicVBO();
  DynamicVBOChunkHandle chunk;
  const uint32_t vertexCount = uint32_t(data->vertices.size()), indexCount = uint32_t(data->indices.size());
  if (!vbo.GetChunk(stride, vertexCount, indexCount, kPrimitiveTriangles, &chunk)) {
    data->Release(kMemSprites);
    return;
  }
  // Elements 0 and 5 are the x and y scale on the diagonal, so -1 mirrors the sprite about its
  // pivot.
  Matrix4x4f flip = Matrix4x4f::identity;
  if (m_FlipX) flip.m_Data[0] = -1.0f;
  if (m_FlipY) flip.m_Data[5] = -1.0f;
  const ColorRGBA32 color = SpriteTintToColor32(m_Color, GetActiveColorSpace() == kLinearColorSpace);
  uint8_t* vertices = static_cast<uint8_t*>(chunk.vbPtr);
  uint16_t* indices = static_cast<uint16_t*>(chunk.ibPtr);
  // The base vertex is 0 because the chunk holds nothing but this sprite.
  WriteSpriteVertices(vertices, indices, mask, flip, reinterpret_cast<const BatchSpriteVertex*>(data->vertices.data()),
                      vertexCount, data->indices.data(), indexCount, color, 0);
  // The chunk is closed with the counts written before it may be drawn.
  vbo.ReleaseChunk(chunk, vertexCount, indexCount);
  if (m_CustomProperties) device->SetShaderPropertiesCopied(m_CustomProperties->GetProperties());
  MeshVertexFormat* format = SpriteVertexFormat(mask);
  vbo.DrawChunk(chunk, channels, format->GetChannelMask(), format->GetVertexDeclaration(*device, channels.channelMask),
                nullptr, 0);
  data->Release(kMemSprites);
}

namespace {
/// The batch's jobs on the job workers, writing one dynamic chunk that the device hands out;
/// each job is deleted once it has run (or, when the device could not run it, has given its
/// references back).
void ScheduleSpriteJobs(GfxDevice* device, const dynamic_array<SpriteBatchJobData*>& jobs,
                        dynamic_array<GeometryJobInstruction>& instructions, uint32_t stride,
                        DynamicVBOChunkHandle& chunk) {
  const GeometryJobHandle handle = device->AllocateGeometryJobHandle();
  for (SpriteBatchJobData* job : jobs) {
    GeometryJobInstruction in;
    in.handle = handle;
    in.data = &job->geometry;
    in.userData = job;
    in.vertexStride = stride;
    in.vertexCount = job->vertexCount;
    in.indexCount = job->indexCount;
    instructions.push_back(in);
  }
  device->ScheduleDynamicGeometryJobs(&RunSpriteBatchJob, instructions.data(), uint32_t(instructions.size()),
                                      kPrimitiveTriangles, chunk);
  // The loop below reads and deletes the jobs, so none may still be running once this returns.
  device->EndGeometryJob(handle);
  for (SpriteBatchJobData* job : jobs) {
    // A job the device could not run still gives its references back.
    if (!job->ran) {
      // A fresh geometry record carries no buffers, so this run skips the writing and only
      // releases.
      job->geometry = GeometryJobData();
      job->geometry.userData = job;
      RunSpriteBatchJob(&job->geometry);
    }
    DeleteWithLabel(job, kMemTempJobAlloc);
  }
}
}  // namespace

// Draws a list of sprites in as few draws as it can. Each round of the outer loop gathers nodes
// into jobs until a limit is met, takes the references, has the jobs write one chunk, and draws
// it. Vertices are written in world space, hence the identity matrix on the device.
void SpriteRenderer::RenderMultiple(const DrawBatchFrame& frame, const DrawBatchPass& pass) {
  s_LastStats = SpriteBatchStats();
  GfxDevice* device = GetMainGfxDevice();
  if (!device || frame.count <= 0) return;
  DynamicVBO& vbo = device->GetDynamicVBO();
  device->SetWorldMatrix(Matrix4x4f::identity);
  const uint32_t mask = GetSpriteChannelMask(pass.channels.channelMask);
  const uint32_t stride = GetBatchGeometryStride(mask);
  MeshVertexFormat* format = SpriteVertexFormat(mask);
  VertexDeclaration* declaration = format->GetVertexDeclaration(*device, pass.channels.channelMask);
  const bool linear = GetActiveColorSpace() == kLinearColorSpace;
  dynamic_array<SpriteBatchJobData*> jobs(kMemTempAlloc);
  jobs.reserve(kSpriteBatchJobsPerDraw);
  dynamic_array<GeometryJobInstruction> instructions(kMemTempAlloc);
  instructions.reserve(kSpriteBatchJobsPerDraw);

  SpriteReferences references;
  GatheredSprite gathered[kSpriteGatherBlock];
  // The block read ahead covers nodes gatheredFrom up to, not including, gatheredTo. It outlives a
  // batch, so a new batch goes on inside it. A list of 130 nodes is read as 0..63, 64..127 and
  // 128..129.
  int32_t gatheredFrom = 0, gatheredTo = 0;

  int32_t i = 0;
  while (i < frame.count) {
    jobs.clear();
    instructions.clear();
    uint32_t vertexTotal = 0, indexTotal = 0;
    SpriteBatchJobData* open = nullptr;
    while (i < frame.count) {
      const PendingDraw& draw = frame.draws[i];
      auto* renderer = static_cast<SpriteRenderer*>(draw.renderer);
      if (i >= gatheredTo) {
        gatheredFrom = i;
        gatheredTo = std::min(frame.count, i + kSpriteGatherBlock);
        // A node without a renderer leaves an old entry in its place; that entry is not used, as
        // the renderer is tested again before Acquire.
        for (int32_t g = gatheredFrom; g < gatheredTo; ++g)
          if (const auto* r = static_cast<const SpriteRenderer*>(frame.draws[g].renderer)) {
            // Field by field: a whole-struct copy through a temporary stalls on store forwarding.
            GatheredSprite& out = gathered[g - gatheredFrom];
            out.color = r->m_Color;
            out.spriteID = r->m_Sprite.GetInstanceID();
            out.flipX = r->m_FlipX;
            out.flipY = r->m_FlipY;
          }
      }
      const GatheredSprite& fields = gathered[i - gatheredFrom];
      SharedSpriteRenderData* data = renderer ? references.Acquire(*renderer, fields.spriteID) : nullptr;
      if (!data) {
        ++i;
        if (int32_t(jobs.size()) >= kSpriteBatchJobsPerDraw) break;
        continue;
      }
      const uint32_t count = uint32_t(data->vertices.size());
      if (count >= kSpriteBatchVertexLimit) {
        // Too large for any batch: drawn on its own with its world matrix, after the batch so far.
        references.Release(data);
        // The index is not advanced: the next round meets this sprite again with an empty batch
        // and draws it then, which keeps the list's order.
        if (vertexTotal > 0) break;
        device->SetWorldMatrixWithScaleSign(draw.worldMatrix, draw.transformType);
        renderer->Render(draw.subsetIndex, pass.channels);
        // Later batches hold world-space vertices and would be transformed twice without the
        // identity matrix.
        device->SetWorldMatrix(Matrix4x4f::identity);
        ++s_LastStats.drawnAlone;
        ++i;
        continue;
      }
      // The total stays strictly below the limit. Were it 100, a batch of 96 would refuse a sprite
      // of 4. The refused sprite opens the next batch, where it must fit because its own count is
      // below the limit.
      if (vertexTotal + count >= kSpriteBatchVertexLimit) {
        references.Release(data);
        break;
      }
      if (!open) {
        open = NewWithLabel<SpriteBatchJobData>(kMemTempJobAlloc);
        // Fixes where the job's vertices begin in the shared chunk, so jobs can write in any order
        // without overlapping.
        open->firstVertex = vertexTotal;
        open->linearColorSpace = linear;
        jobs.push_back(open);
      }
      const uint32_t k = open->count++;
      // The reference from Acquire now belongs to the job, which gives it back in
      // RunSpriteBatchJob.
      open->sprites[k] = data;
      open->colors[k] = fields.color;
      open->channelMasks[k] = mask;
      Matrix4x4f& matrix = open->matrices[k];
      matrix = draw.worldMatrix;
      // Scaling the columns mirrors in the sprite's own space, before rotation and translation, so
      // the sprite flips about its pivot.
      if (fields.flipX || fields.flipY)
        matrix.ScaleColumns(Vector3f(fields.flipX ? -1.0f : 1.0f, fields.flipY ? -1.0f : 1.0f, 1.0f));
      open->vertexCount += count;
      open->indexCount += uint32_t(data->indices.size());
      vertexTotal += count;
      indexTotal += uint32_t(data->indices.size());
      if (open->count == uint32_t(kSpritesPerBatchJob)) open = nullptr;
      ++i;
      if (int32_t(jobs.size()) >= kSpriteBatchJobsPerDraw) break;
    }
    // Every reference the jobs give back is taken before they run.
    references.Flush();
    // Happens when the nodes of this round had no mesh or were drawn alone; the index has moved
    // on, so the loop still ends.
    if (jobs.empty()) continue;
    s_LastStats.jobs += int32_t(jobs.size());
    s_LastStats.lastJobFirstVertex = jobs.back()->firstVertex;
    DynamicVBOChunkHandle chunk;
    if (GetJobWorkerCount() == 0 || vertexTotal < kSpriteBatchInlineVertices) {
      // Below the hand-over's cost the jobs run here, into a chunk taken on this thread.
      if (!vbo.GetChunk(stride, vertexTotal, indexTotal, kPrimitiveTriangles, &chunk)) chunk = DynamicVBOChunkHandle();
      uint8_t* vertexBase = chunk.chunkNumber >= 0 ? static_cast<uint8_t*>(chunk.vbPtr) : nullptr;
      uint16_t* indexBase = chunk.chunkNumber >= 0 ? static_cast<uint16_t*>(chunk.ibPtr) : nullptr;
      uint32_t indexOffset = 0;
      for (SpriteBatchJobData* job : jobs) {
        job->geometry = GeometryJobData();
        job->geometry.userData = job;
        if (vertexBase && indexBase) {
          // Vertices are placed by byte offset and indices by element: jobs of 24 and 12 indices
          // start at index 0 and 24. The order of the jobs is the drawing order.
          job->geometry.vertexData = vertexBase + size_t(job->firstVertex) * stride;
          job->geometry.indexData = indexBase + indexOffset;
          job->geometry.vertexCount = job->vertexCount;
          job->geometry.indexCount = job->indexCount;
          job->geometry.vertexSize = job->vertexCount * stride;
          job->geometry.indexSize = job->indexCount * 2;
        }
        indexOffset += job->indexCount;
        RunSpriteBatchJob(&job->geometry);
        DeleteWithLabel(job, kMemTempJobAlloc);
      }
      if (chunk.chunkNumber >= 0) vbo.ReleaseChunk(chunk, vertexTotal, indexTotal);
    } else {
      ScheduleSpriteJobs(device, jobs, instructions, stride, chunk);
    }
    // Without a chunk there is nothing to draw, and the references are already back.
    if (chunk.chunkNumber < 0) continue;
    // The properties come from the first node of the whole list and serve every batch, so the
    // caller must only group renderers whose textures and other custom properties agree.
    const auto* first = static_cast<SpriteRenderer*>(frame.draws[0].renderer);
    if (first && first->m_CustomProperties)
      device->SetShaderPropertiesCopied(first->m_CustomProperties->GetProperties());
    DynamicVBOSubDraw range{stride, 0, vertexTotal, 0, indexTotal};
    vbo.DrawChunk(chunk, pass.channels, format->GetChannelMask(), declaration, &range, 1);
    ++s_LastStats.batches;
  }
}

template <class TransferFunction>
void SpriteRenderer::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
  transfer.Transfer(m_Sprite, "m_Sprite");
  transfer.Transfer(m_Color, "m_Color", kMetaAlignBytes);
  transfer.Transfer(m_FlipX, "m_FlipX");
  transfer.Transfer(m_FlipY, "m_FlipY");
}

VELTO_IMPLEMENT_TRANSFER_SLOTS(SpriteRenderer)

// --- animation binding ---------------------------------------------------------------------------

namespace {
// Lets animation curves swap the sprite. Only object reference curves on "m_Sprite" bind; the
// float accessors are there to satisfy the interface and do nothing.
class SpriteRendererBinding final : public IAnimationBinding {
 public:
  float GetFloatValue(const BoundCurve&) const override { return 0.0f; }
  void SetFloatValue(const BoundCurve&, float) const override {}
  void SetPPtrValue(const BoundCurve& bind, int32_t instanceID) const override {
    // Going through SetSprite, not the field, also marks the bounds dirty and refreshes the
    // material properties.
    if (auto* renderer = dynamic_cast<SpriteRenderer*>(bind.targetObject)) renderer->SetSprite(instanceID);
  }
  int32_t GetPPtrValue(const BoundCurve& bind) const override {
    auto* renderer = dynamic_cast<SpriteRenderer*>(bind.targetObject);
    return renderer ? renderer->GetSpriteID() : 0;
  }
  bool GenerateBinding(const char* path, bool isObjectReference, GenericBinding& out) const override {
    // The path is compared exactly and must match the name used in SpriteRenderer::Transfer.
    if (!isObjectReference || !path || std::strcmp(path, "m_Sprite") != 0) return false;
    out.attribute = 0;
    return true;
  }
  int32_t BindValue(Object&, const GenericBinding&, BoundCurve&) const override { return kSpriteClassID; }
};
SpriteRendererBinding* s_Binding = nullptr;
}  // namespace

namespace SpriteRendererAnimationBinding {
void Register() {
  IAnimation* animation = GetAnimationInterface();
  // A second call keeps the existing binding instead of leaking it and registering another.
  if (!animation || s_Binding) return;
  s_Binding = NewWithLabel<SpriteRendererBinding>(kMemAnimation);
  animation->RegisterBinding(kSpriteRendererClassID, 23, s_Binding);
}
void Unregister() {
  if (s_Binding) DeleteWithLabel(s_Binding, kMemAnimation);
  // Cleared so that a later Register can create the binding anew.
  s_Binding = nullptr;
}
}  // namespace SpriteRendererAnimationBinding
