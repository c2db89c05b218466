/*
 * Loads and stores the collection through plain helper structs that fix the serialized shape, and
 * warms it up by drawing. WarmUp prepares a frame, one zeroed triangle, the matrices and the
 * shared pass context, then ForEachVariantPass picks a pass for each variant and hands it to
 * WarmUpVariantPass, which applies and draws it. The shared context's keywords are overwritten on
 * the way and put back at the end.
 */
#include "Runtime/Materials/ShaderVariantCollection.h"

#include <cstring>

#include "Runtime/Camera/DeviceMatrices.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Materials/GlintformProgram.h"
#include "Runtime/Materials/GlintformShader.h"
#include "Runtime/Materials/PassContext.h"
#include "Runtime/Materials/Shader.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/Transfers.h"

namespace {

// The fixed vertex format of the warm-up triangle: position, normal, colour, two texture
// coordinates and the tangent, 60 bytes.
constexpr uint32_t kFixedFormatChannels = 0x9F;
// Follows from the layout rows: the tangent starts at 44 and takes four floats, 44 + 16 = 60. A
// change to a row must be carried over here.
constexpr uint32_t kFixedFormatStride = 60;
constexpr uint32_t kWarmUpVertexCount = 3;
// Equals kLightModeMeta, the last light mode.
constexpr int32_t kHighestPassType = 11;

// Offsets are fixed, not packed: a channel left out leaves a gap, since the vertex buffer was
// filled with the full 60-byte stride.
VertexChannelLayout FixedFormatLayout(uint32_t channels) {
  struct Row {
    int channel;
    uint8_t offset, format, dimension;
  };
  static constexpr Row kRows[] = {
      {kShaderChannelVertex, 0, kChannelFormatFloat, 3},     {kShaderChannelNormal, 12, kChannelFormatFloat, 3},
      {kShaderChannelColor, 24, kChannelFormatColor, 4},     {kShaderChannelTexCoord0, 28, kChannelFormatFloat, 2},
      {kShaderChannelTexCoord1, 36, kChannelFormatFloat, 2}, {kShaderChannelTangent, 44, kChannelFormatFloat, 4}};
  VertexChannelLayout layout{};
  for (const Row& row : kRows)
    if (channels & (1u << row.channel))
      layout.channels[row.channel] = ChannelInfo{0, row.offset, row.format, row.dimension};
  return layout;
}

// --- the stored shape ----------------------------------------------------------------------------

struct StoredVariant {
  // The names and the order of the transfers in these structs are the stored format, so changing
  // either affects existing assets.
  CoreString keywords;
  int32_t passType = 0;
  static const char* GetTypeString() { return "VariantInfo"; }
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    transfer.Transfer(keywords, "keywords");
    // The text can end at any byte, so the stream is aligned before the integer that follows.
    transfer.Align();
    transfer.Transfer(passType, "passType");
  }
};

struct StoredShaderInfo {
  std::vector<StoredVariant> variants;
  static const char* GetTypeString() { return "ShaderInfo"; }
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    transfer.Transfer(variants, "variants");
  }
};

struct StoredShaderPair {
  PPtr<Shader> first;
  StoredShaderInfo second;
  static const char* GetTypeString() { return "pair"; }
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    transfer.Transfer(first, "first");
    transfer.Transfer(second, "second");
  }
};

/// The stored pairs, under the type name "map".
struct StoredShaderMap : std::vector<StoredShaderPair> {};

}  // namespace

// Gives the vector of pairs the type name "map" while it is transferred as an ordinary container.
// The specialization must be visible before Transfer below uses it.
template <>
struct SerializeTraits<StoredShaderMap> : ContainerSerializeTraitsBase<StoredShaderMap, StoredShaderPair> {
  static const char* GetTypeString() { return "map"; }
};

ShaderVariantCollection::ShaderVariantCollection(MemoryLabel label, ObjectCreationMode mode) : Super(label, mode) {}
ShaderVariantCollection::~ShaderVariantCollection() = default;

template <class TransferFunction>
void ShaderVariantCollection::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
  StoredShaderMap stored;
  // Reading starts from an empty list, as the transfer fills it; other transfers first copy the
  // map into the stored shape.
  if constexpr (!TransferFunction::IsReading()) {
    for (const auto& [id, variants] : shaders) {
      StoredShaderPair pair{PPtr<Shader>(id), {}};
      for (const ShaderVariant& variant : variants) {
        StoredVariant out;
        ShaderKeywordSet::ToString(variant.keywords, out.keywords);
        out.passType = variant.passType;
        pair.second.variants.push_back(std::move(out));
      }
      stored.push_back(std::move(pair));
    }
  }
  transfer.Transfer(stored, "m_Shaders");
  if constexpr (TransferFunction::IsReading() || TransferFunction::IsRemapTransfer()) {
    // Read or remapped references replace the map; entries of one shader are merged in order.
    shaders.clear();
    for (const StoredShaderPair& pair : stored) {
      const int32_t id = pair.first.GetInstanceID();
      // Checked before shaders[id], which would otherwise create an entry under id 0.
      if (id == 0) continue;
      std::vector<ShaderVariant>& variants = shaders[id];
      for (const StoredVariant& in : pair.second.variants) {
        ShaderVariant variant;
        ShaderKeywordSet::FromString(in.keywords.c_str(), variant.keywords);
        variant.passType = in.passType;
        variants.push_back(variant);
      }
    }
  }
}

void ShaderVariantCollection::WarmUp() {
  if (warmedUp) return;
  // Set before any other check, so a call that returns early, for example without a device, also
  // uses up the single run.
  warmedUp = true;
  if (shaders.empty()) return;
  GfxDevice* device = GetMainGfxDevice();
  if (!device) return;
  bool endFrame = false;
  if (!device->IsInsideFrame()) {
    device->BeginFrame();
    if (!device->CanRenderFrame()) {
      // Closes the frame begun just above; BeginFrame needs its EndFrame on this path too.
      device->EndFrame();
      return;
    }
    // Only a frame begun here is ended here; one already running is left to its owner.
    endFrame = true;
  }
  DynamicVBOChunkHandle chunk;
  bool haveChunk = false;
  if (device->GetRenderer() != kRendererNull) {
    DynamicVBO& vbo = device->GetDynamicVBO();
    if (vbo.GetChunk(kFixedFormatStride, kWarmUpVertexCount, 0, kPrimitiveTriangleStrip, &chunk)) {
      // 60 * 3 = 180 bytes of zeros put all three vertices at the same point, so the triangle has
      // no area.
      std::memset(chunk.vbPtr, 0, kFixedFormatStride * kWarmUpVertexCount);
      // Filled and released once; the same chunk is then drawn again for every variant.
      vbo.ReleaseChunk(chunk, kWarmUpVertexCount, 0);
      haveChunk = true;
    }
  }
  PassContext* context = GetSharedPassContext();
  if (haveChunk && context) {
    // Lives until the end of this block, so it spans the projection change and all the draws.
    DeviceMatrixState matrices(*device);
    SetUnitSquareOrthoProjection(0, *device, -1.0f, 100.0f);
    // A copy, not a reference, because each callback replaces the context's keywords.
    const ShaderKeywordSet keywords = context->keywords;
    ForEachVariantPass(&WarmUpVariantPass, &device->GetDynamicVBO(), chunk);
    context->keywords = keywords;
  }
  if (endFrame) device->EndFrame();
}

void ShaderVariantCollection::ForEachVariantPass(VariantPassCallback callback, DynamicVBO* vbo,
                                                 const DynamicVBOChunkHandle& chunk, void* user) const {
  for (const auto& [id, variants] : shaders) {
    Shader* shader = PPtr<Shader>(id).Dereference();
    // Skips shaders that don't resolve or have no loaded form, so callbacks can use
    // GetLoadedShader without a test.
    if (!shader || !shader->GetLoadedShader()) continue;
    const Glintform::LoadedShader& loaded = *shader->GetLoadedShader();
    for (const ShaderVariant& variant : variants) {
      if (variant.passType > kHighestPassType) continue;
      const int32_t maximumLOD = Glintform::GetGlobalMaximumLOD();
      for (size_t s = 0; s < loaded.subShaders.size(); ++s) {
        const Glintform::SubShader& sub = *loaded.subShaders[s];
        // With a maximum of 200, a subshader of LOD 300 is passed over and a following one of 150
        // is considered.
        if (sub.lod > maximumLOD || sub.passes.empty()) continue;
        Glintform::Pass* match = nullptr;
        for (Glintform::Pass* pass : sub.passes) {
          // The first pass with the light mode is taken; later passes of the same mode are not
          // called back.
          if (pass->lightMode == variant.passType) {
            match = pass;
            break;
          }
        }
        if (!match) continue;
        if (match->GetKind() == Glintform::kPassNormal)
          callback(*shader, static_cast<int32_t>(s), *match, variant, vbo, chunk, user);
        // Leaves the subshader loop even when the matching pass was not a normal one, so a later
        // subshader never stands in. Each variant thus gives at most one callback.
        break;
      }
    }
  }
}

void WarmUpVariantPass(Shader& shader, int32_t, Glintform::Pass& pass, const ShaderVariant& variant, DynamicVBO* vbo,
                       const DynamicVBOChunkHandle& chunk, void*) {
  PassContext* context = GetSharedPassContext();
  GfxDevice* device = GetMainGfxDevice();
  if (!context || !device || !vbo) return;
  // Must come before ApplyPass, which receives this context and so sees the variant's keywords.
  context->keywords = variant.keywords;
  const ShaderSubProgram* vertex = nullptr;
  const ChannelBindings* channels =
      pass.ApplyPass(0, shader.GetLoadedShader()->defaultProperties, *context, &shader, 0, &vertex);
  // Without a vertex program there is no channel record to draw with.
  if (!channels || !vertex) return;
  // Declares just the channels that the fixed format has and the pass also reads; the draw below
  // still passes the full channel set that describes the chunk.
  VertexChannelLayout layout = FixedFormatLayout(kFixedFormatChannels & channels->sourceMask);
  vbo->DrawChunk(chunk, vertex->inputAssignment, kFixedFormatChannels, device->GetVertexDeclaration(layout), nullptr,
                 0);
}

VELTO_IMPLEMENT_TRANSFER_SLOTS(ShaderVariantCollection)

void RegisterShaderVariantCollectionClass() {
  AddClassImplementation(MakeClassImplementation<ShaderVariantCollection>(nullptr, nullptr, nullptr));
}
