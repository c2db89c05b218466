// The device side of the meta pass (renderers drawn with their meta pass into a temporary
// render texture in the system's output space, read back as RGBA8) and of the skybox
// environment capture (six 90-degree faces read back and made linear). Main thread.

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Camera/CameraRendering.h"
#include "Runtime/Camera/DeviceMatrices.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/GI/GIInputs.h"
#include "Runtime/GI/GIMetaPass.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Lighting/Skybox.h"
#include "Runtime/Materials/Material.h"
#include "Runtime/Materials/PassContext.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Rendering/ImmediateDrawing.h"
#include "Runtime/Rendering/VertexInputs.h"
#include "Runtime/ShaderValues/ColorSpace.h"
#include "Runtime/ShaderValues/FastPropertyName.h"
#include "Runtime/ShaderValues/GpuCapabilities.h"
#include "Runtime/Textures/ImageView.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TempRenderTexturePool.h"

namespace {

// Both slots receive the same tiling in DrawRecords, so a meta pass that reads either one places
// its output alike. SetLightmapSTVectors writes the same two slot numbers as literals, so a change
// of numbering has to be made in both places.
constexpr int32_t kBuiltinLightmapST = 0x3D;
constexpr int32_t kBuiltinDynamicLightmapST = 0x3E;

struct MetaPassProperties {
  int32_t vertexControl = FastPropertyName::IdForName("velto_MetaVertexControl");
  int32_t fragmentControl = FastPropertyName::IdForName("velto_MetaFragmentControl");
  int32_t oneOverOutputBoost = FastPropertyName::IdForName("velto_OneOverOutputBoost");
  int32_t maxOutputValue = FastPropertyName::IdForName("velto_MaxOutputValue");
  int32_t useLinearSpace = FastPropertyName::IdForName("velto_UseLinearSpace");
};
// The static is built on the first call, so the names are looked up once, when a render first
// needs them, and not during static initialization.
const MetaPassProperties& Properties() {
  static const MetaPassProperties properties;
  return properties;
}

/// The meta pass's five values, set globally and handed to the device with every draw.
void SetMetaPassGlobals(int32_t mode, uint32_t flags, ShaderPropertySheet& globals) {
  const MetaPassProperties& ids = Properties();
  // Exactly one of x and y is 1. Flags 9 (albedo 1 plus first-vertex mode 8) give (1, 0, 0, 0);
  // flags 1 alone give (0, 1, 0, 0).
  globals.SetVector(ids.vertexControl,
                    (flags & kMetaPassFirstVertexMode) ? Vector4f(1, 0, 0, 0) : Vector4f(0, 1, 0, 0));
  // Mode 0 puts out albedo whatever the flags say. Mode 1 with flags 3 turns both outputs on,
  // giving (1, 1, 0, 0), while mode 1 with neither emission flag nor albedo gives zeros and the
  // pass has nothing selected.
  const bool albedo = mode == 0 || (flags & kMetaPassAlbedo);
  const bool emission = mode == 1 && (flags & (kMetaPassEmissionRealtime | kMetaPassEmissionBaked));
  globals.SetVector(ids.fragmentControl, Vector4f(albedo ? 1.0f : 0.0f, emission ? 1.0f : 0.0f, 0, 0));
  const LightmapSettings* settings = GetLightmapSettings();
  // A boost of 0 would give an infinite reciprocal: it is at least 1e-4.
  const float boost = std::max(settings ? settings->m_GISettings.m_AlbedoBoost : 1.0f, 1e-4f);
  // The shader gets the reciprocal, so a boost of 2 is passed as 0.5. A boost of 0 is first raised
  // to 1e-4 and passed as about 10000; without lightmap settings the value is 1.
  globals.SetFloat(ids.oneOverOutputBoost, 1.0f / boost);
  globals.SetFloat(ids.maxOutputValue, 0.97f);
  globals.SetFloat(ids.useLinearSpace, GetActiveColorSpace() == kLinearColorSpace ? 1.0f : 0.0f);
}

// Draws every material slot of every record into whatever target, matrices and fill mode the
// caller has set. RenderMetaPassImage calls it twice per image, so it must not clear the target or
// keep state from one call to the next.
void DrawRecords(GfxDevice& device, int32_t mode, uint32_t flags, const MetaPassRendererRecord* records,
                 int32_t count) {
  Material* fallback = Material::GetDefaultStandardMaterial();
  // Looked up once for the whole batch, as any slot without a usable meta pass falls back to the
  // same material and pass.
  const int32_t fallbackPass = GetMetaPassIndex(fallback);
  ShaderPropertySheet values(kMemTempAlloc);
  SetMetaPassGlobals(mode, flags, values);
  SetMetaPassGlobals(mode, flags, GetGlobalShaderProperties());
  PassContext context;
  for (int32_t r = 0; r < count; ++r) {
    const MetaPassRendererRecord& record = records[r];
    // Terrains need the terrain module, which this program never registers.
    MeshRenderer* renderer = FindMeshRendererByInstanceID(record.renderer);
    Mesh* mesh = renderer ? renderer->GetCachedMesh() : nullptr;
    // A mesh without submeshes has to be dropped here: the clamp further down would otherwise turn
    // its last index into -1.
    if (!mesh || mesh->GetSubMeshCount() == 0 || renderer->GetMaterialCount() == 0) continue;
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    // The tiling belongs to the record, not to the material, so it is set once per renderer and
    // holds for all its slots.
    builtins.SetVectorParam(kBuiltinLightmapST, record.dynamicLightmapST);
    builtins.SetVectorParam(kBuiltinDynamicLightmapST, record.dynamicLightmapST);
    for (int32_t slot = 0; slot < renderer->GetMaterialCount(); ++slot) {
      auto* material = dynamic_cast<Material*>(PPtr<Object>(renderer->GetMaterial(slot)).Dereference());
      // The pass is asked for before the null test below, so GetMetaPassIndex has to accept a null
      // material.
      int32_t pass = GetMetaPassIndex(material);
      // An empty slot and a material without a meta pass are treated alike. Both get the default
      // material, so the renderer still covers its charts.
      if (!material || pass < 0) {
        material = fallback;
        pass = fallbackPass;
      }
      if (!material || pass < 0) {
        PrintLog(
            "GI: material does not have Meta pass, and could not find default material. Object will not be "
            "affecting GI.\n");
        continue;
      }
      // Tested after the fallback was chosen, so a replaced material is judged by the GI flags of
      // the default one. Albedo renders skip no material here.
      if (mode == 1 && !MetaPassDrawsEmission(flags, material->GetLightmapFlags())) continue;
      const ChannelBindings* bindings = material->SetPassOfActiveSubShader(pass, context);
      if (!bindings) continue;
      device.SetShaderPropertiesCopied(values);
      const int32_t last = int32_t(mesh->GetSubMeshCount()) - 1;
      // A subset index past the end is clamped to the last submesh: on a mesh of 2 submeshes,
      // index 2 draws submesh 1 again instead of reading outside the mesh.
      DrawMeshRaw(VertexInputsForBindings(*bindings), *mesh, std::min(renderer->GetSubsetIndex(slot), last));
    }
  }
}

/// Begins a device frame when none is open; false (and the frame closed) when none can render.
bool EnsureFrame(GfxDevice& device, bool& began) {
  // The caller owes an EndFrame exactly when this comes back true. Inside a frame that was already
  // open it stays false, so the outer owner's frame is not closed early.
  began = false;
  if (device.IsInsideFrame()) return true;
  device.BeginFrame();
  began = true;
  if (device.CanRenderFrame()) return true;
  // The frame opened above is closed before failing and the flag is reset, so a caller that gets
  // false has nothing to undo on the device.
  device.EndFrame();
  began = false;
  return false;
}

}  // namespace

// Draws the records once filled and once as wireframe into a pooled target, then reads the texels
// back before the target returns to the pool. False means that a precondition failed, that no
// target or frame was to be had, or that the read itself failed; the contents of rgba count only
// after true.
bool RenderMetaPassImage(int32_t mode, int32_t width, int32_t height, const MetaPassRendererRecord* records,
                         int32_t count, uint32_t flags, uint8_t* rgba) {
  GfxDevice* device = HasMainGfxDevice() ? GetMainGfxDevice() : nullptr;
  TempRenderTexturePool* pool = GetTemporaryRenderTexturePool();
  if (!device || device->GetRenderer() == kRendererNull || !pool || !rgba || width <= 0 || height <= 0) return false;
  // Albedo uses the default read/write mode and emission the linear one. The device's conversion
  // on write is then taken from the target, so the two agree for either mode.
  RenderTexture* target =
      pool->Acquire(width, height, 0, kRTFormatDefault, 0, mode == 0 ? kTempReadWriteDefault : kTempReadWriteLinear, 1);
  if (!target) return false;
  bool began = false;
  if (!EnsureFrame(*device, began)) {
    // The target was acquired before the frame was tried, so this exit has to hand it back.
    pool->Release(target);
    return false;
  }
  const bool srgb = device->GetSrgbConversionOnWrite();
  device->SetSrgbConversionOnWrite(target->GetSrgbReadWrite());
  RenderTexture::SetActive(target);
  device->SetViewport(RectInt{0, 0, width, height});
  // Texels that no triangle reaches stay 0 in all four channels, alpha included.
  device->Clear(kGfxClearAll, ColorRGBAf{0, 0, 0, 0}, 1.0f, 0);
  bool read = false;
  {
    // Lives to the end of this block, so the caller's matrices come back after both draws and the
    // read.
    DeviceMatrixState saved(*device);
    Matrix4x4f projection;
    // The unit square fills the target: with a width of 512, a position of x = 0.25 lands at texel
    // 128. View and world stay identity so that nothing else moves the charts.
    projection.SetOrtho(0, 1, 0, 1, -1, 1);
    device->SetProjectionMatrix(projection);
    device->SetViewMatrix(Matrix4x4f::identity);
    device->SetWorldMatrix(Matrix4x4f::identity);
    DrawRecords(*device, mode, flags, records, count);
    // Triangles thinner than a texel still leave their edges.
    const bool wireframe = device->GetWireframe();
    // Drawn over the filled image without a clear in between, so the lines add to the covered
    // texels. The earlier wireframe state is put back afterwards, not simply switched off.
    device->SetWireframe(true);
    DrawRecords(*device, mode, flags, records, count);
    device->SetWireframe(wireframe);
    // Must run while the target is still active and before it is released, as a pooled texture may
    // be handed to the next user.
    read = device->ReadScreenPixels(0, 0, width, height, rgba);
  }
  pool->Release(target);
  if (began) device->EndFrame();
  device->SetSrgbConversionOnWrite(srgb);
  RenderTexture::SetActive(nullptr);
  return read;
}

// Renders the sky six times into one square target, reading each face back and converting it into
// the buffer before the next face overwrites the target.
bool CaptureSkyboxEnvironment(int32_t resolution, float* buffer) {
  GfxDevice* device = HasMainGfxDevice() ? GetMainGfxDevice() : nullptr;
  TempRenderTexturePool* pool = GetTemporaryRenderTexturePool();
  const RenderSettings* settings = GetRenderSettings();
  Object* skybox = settings ? settings->m_SkyboxMaterial.Dereference() : nullptr;
  if (!device || device->GetRenderer() == kRendererNull || !pool || !buffer || resolution <= 0 || !skybox) return false;
  const GpuCapabilities& caps = GetGpuCapabilities();
  if (!caps.hasRenderTextures) return false;
  bool began = false;
  if (!EnsureFrame(*device, began)) return false;
  RenderTexture* target = pool->Acquire(resolution, resolution, 0, kRTFormatDefault, 0, kTempReadWriteDefault, 1);
  if (!target) {
    // Here the frame is opened before the target is acquired, so a failed acquire has only the
    // frame to close, and only if it was opened here.
    if (began) device->EndFrame();
    return false;
  }
  ShaderPropertySheet& globals = GetGlobalShaderProperties();
  const RectInt viewport = device->GetViewport();
  const bool srgb = device->GetSrgbConversionOnWrite();
  RenderTexture::SetActive(target);
  device->SetViewport(RectInt{0, 0, resolution, resolution});
  device->SetInvertedWinding(true);
  {
    DeviceMatrixState saved(*device);
    Matrix4x4f projection;
    // A field of view of 90 degrees at aspect 1 makes each face cover a sixth of all directions,
    // so the six views meet at their edges without gaps or overlap.
    projection.SetPerspective(90.0f, 1.0f, 0.1f, 10.0f);
    device->SetProjectionMatrix(projection);
    // Each entry holds the three rows of a view rotation. In a view space that looks down negative
    // Z, the third row is the reversed view direction: face 0 has (-1, 0, 0) and looks along +X,
    // face 4 has (0, 0, -1) and looks along +Z.
    static const Vector3f kRows[6][3] = {{{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}}, {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}},
                                         {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},   {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
                                         {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}},  {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}};
    // The passes of a six-pass skybox are not in face order: face 0 draws pass 2 and face 4 draws
    // pass 0.
    static const int32_t kPassForFace[6] = {2, 3, 4, 5, 0, 1};
    auto* material = dynamic_cast<Material*>(skybox);
    // Decided by the pass count alone. A material with any other number of passes is drawn as a
    // whole sphere for each face.
    const bool sixSided = material && material->GetPassCount() == 6;
    OwnedImage image(resolution, resolution, kTexFormatRGBA32);
    OwnedImage argb(resolution, resolution, kTexFormatARGB32);
    for (int32_t face = 0; face < 6; ++face) {
      Matrix4x4f view;
      view.SetRowsFromAxes(kRows[face][0], kRows[face][1], kRows[face][2]);
      device->SetViewMatrix(view);
      device->SetWorldMatrix(Matrix4x4f::identity);
      // The same target serves all six faces, so colour and depth of the previous face have to go
      // first.
      device->Clear(kGfxClearColor | kGfxClearDepth, ColorRGBAf{0, 0, 0, 0}, 1.0f, 0);
      if (sixSided)
        DrawSkyboxCubeFace(*skybox, kPassForFace[face], globals);
      else
        DrawSkyboxSphere(*skybox, globals);
      if (!device->ReadScreenPixels(0, 0, resolution, resolution, image.GetPixels())) continue;
      if (!caps.noRenderTargetFlipNeeded) ImageView::FlipY(image);
      // The face conversion reads bytes A, R, G, B.
      for (int32_t y = 0; y < resolution; ++y)
        for (int32_t x = 0; x < resolution; ++x) {
          const uint8_t* in = image.GetRow(y) + x * 4;
          uint8_t* out = argb.GetRow(y) + x * 4;
          // Alpha moves from the last byte to the first: the texel 10, 20, 30, 40 becomes 40, 10,
          // 20, 30. The rows are fetched from each image separately, so their pitches need not
          // match.
          out[0] = in[3], out[1] = in[0], out[2] = in[1], out[3] = in[2];
        }
      // The settings cannot be null here, as the skybox tested at the top was taken from them.
      ConvertImageToEnvironmentFace(argb, settings->m_AmbientIntensity, resolution, face, buffer);
    }
  }
  device->SetInvertedWinding(false);
  RenderTexture::SetActive(nullptr);
  device->SetViewport(viewport);
  device->SetSrgbConversionOnWrite(srgb);
  pool->Release(target);
  if (began) device->EndFrame();
  return true;
}
