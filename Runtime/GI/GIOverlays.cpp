// The GI texture and chart overlays: a wire box around a renderer, a GI texture drawn in the
// screen's corner inside a one-texel border, and the renderer's lightmap charts as a wireframe
// over it. Main thread, inside a camera's render; the device state is restored after each. They
// draw with the built-in "Unlit/Color", "Hidden/GIDebug/TextureUV" and
// "Hidden/GIDebug/UV1sAsPositions" shaders, whose materials are found again by instance id.

#include <algorithm>

#include "Runtime/Camera/CameraRendering.h"
#include "Runtime/Camera/DeviceMatrices.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/GI/GIMetaPass.h"
#include "Runtime/GI/GITexturePreview.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Materials/Material.h"
#include "Runtime/Materials/PassContext.h"
#include "Runtime/Materials/ScriptMapper.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Rendering/ImmediateDrawing.h"
#include "Runtime/Rendering/VertexInputs.h"
#include "Runtime/ShaderValues/ColorSpace.h"
#include "Runtime/ShaderValues/FastPropertyName.h"
#include "Runtime/Textures/Texture2D.h"

namespace {

constexpr uint32_t kOverlayHideFlags = 61;
// The colour bytes 125, 176, 250 and 95 divided by 255. The bounds box and the charts share it.
const Vector4f kChartColour(0.490196f, 0.690196f, 0.980392f, 0.372549f);

/// A material of the named shader, made on first use and kept while it lives (by instance id,
/// so a destroyed one is made again); null without the shader.
Material* OverlayMaterial(const char* shaderName, int32_t& cache) {
  // The cast relies on the cache holding only ids that this function stored from a material, so a
  // cache variable must not be used for anything else.
  if (Object* live = cache ? InstanceIDToObjectIfLive(cache) : nullptr) return static_cast<Material*>(live);
  // Cleared before the lookup, so a missing shader leaves 0 behind and the next call tries again.
  cache = 0;
  ScriptMapper* mapper = GetScriptMapper();
  Shader* shader = mapper ? mapper->FindShader(shaderName) : nullptr;
  Material* material = shader ? Material::CreateFromShader(shader, kOverlayHideFlags) : nullptr;
  if (material) cache = material->GetInstanceID();
  return material;
}
// One cache per shader. The bounds box and the texture border share the Unlit/Color material, so
// each has to set its colour before drawing instead of relying on the last value.
int32_t s_UnlitColor = 0;
int32_t s_TextureUV = 0;
int32_t s_UV1sAsPositions = 0;

int32_t Id(const char* name) { return FastPropertyName::IdForName(name); }

/// The vertex inputs of the material's first pass once it is set up.
bool SetUpPass(Material& material, VertexInputAssignment& inputs) {
  // Always uses pass 0. When the pass cannot be set, the inputs are left as they were, so callers
  // draw only after a true result.
  PassContext context;
  const ChannelBindings* bindings = material.SetPassOfActiveSubShader(0, context);
  if (bindings) inputs = VertexInputsForBindings(*bindings);
  return bindings != nullptr;
}

// Position and texture coordinate are the same numbers, so under the 0 to 1 projection of the
// overlay the quad fills the viewport and shows the whole texture. Its size on screen comes from
// the viewport alone.
void DrawUnitQuad(GfxDevice& device, const VertexInputAssignment& inputs) {
  static const float kCorners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  device.BeginImmediateGeometry(kPrimitiveQuads, &inputs);
  for (const auto& c : kCorners) {
    device.SetImmediateTexCoordAllUnits(c[0], c[1], 0.0f);
    device.AddImmediateVertex(c[0], c[1], 0.0f);
  }
  device.EndImmediateGeometry();
}

// Draws the mesh with its lightmap coordinates as positions, over the texture just drawn. It sets
// neither viewport nor matrices and so needs those DrawGITextureOverlay has left in place.
void DrawMeshRendererCharts(GfxDevice& device, MeshRenderer& renderer, int32_t lightmapIndex) {
  if (lightmapIndex < 0) return;
  Material* material = OverlayMaterial("Hidden/GIDebug/UV1sAsPositions", s_UV1sAsPositions);
  Mesh* mesh = renderer.GetCachedMesh();
  if (!material || !mesh || mesh->GetSubMeshCount() == 0) return;
  Vector4f st(1, 1, 0, 0);
  // Index 1 takes the real-time tiling from the scene mapping and index 0 the renderer's own
  // lightmap tiling. Where neither is found, (1, 1, 0, 0) leaves the charts unscaled.
  if (lightmapIndex == 1) {
    if (LightmapSettings* settings = GetLightmapSettings()) {
      const EnlightenSceneMapping& mapping = settings->GetSceneMapping();
      if (const EnlightenRendererInformation* info = mapping.FindRendererInformation(renderer.GetInstanceID()))
        st = mapping.GetDynamicLightmapST(&renderer, *info);
    }
  } else if (lightmapIndex == 0 && renderer.GetStaticBatchId() == 0) {
    // Reached only for renderers outside a static batch; a batched one keeps the tiling (1, 1, 0,
    // 0).
    st = renderer.GetLightmapScaleOffset();
  }
  material->SetColor(Id("_Color"), kChartColour);
  material->SetFloat(Id("_StaticUV1"), lightmapIndex == 0 ? 1.0f : 0.0f);
  SetLightmapSTVectors(st);
  PassContext context;
  const ChannelBindings* bindings = material->SetPassOfActiveSubShader(0, context);
  if (!bindings) return;
  // Switched on after the last early return, so no path leaves the function with wireframe still
  // on.
  device.SetWireframe(true);
  const int32_t last = int32_t(mesh->GetSubMeshCount()) - 1;
  // The pass is set once for all slots, since the charts are drawn with the overlay material and
  // not the renderer's own. A subset index beyond the last submesh is clamped to it.
  for (int32_t slot = 0; slot < renderer.GetMaterialCount(); ++slot)
    DrawMeshRaw(VertexInputsForBindings(*bindings), *mesh, std::min(renderer.GetSubsetIndex(slot), last));
  device.SetWireframe(false);
}

}  // namespace

// Writes both lightmap tiling slots, so a shader gets the same value from either. The values stay
// on the device until the next write, which is why each overlay draw sets them anew.
void SetLightmapSTVectors(const Vector4f& scaleOffset) {
  GfxDevice* device = GetMainGfxDevice();
  if (!device) return;
  device->GetBuiltinParamValues().SetVectorParam(0x3D, scaleOffset);
  device->GetBuiltinParamValues().SetVectorParam(0x3E, scaleOffset);
}

void GetGIOverlayDecoding(int32_t textureType, Vector4f& decodeHDR, float& convertToLinear, float& staticUV1) {
  const bool gamma = GetActiveColorSpace() != kLinearColorSpace;
  // These are the values of any type without a case below. Type 2 in gamma space gives (97, 1, 0,
  // 0) with conversion 1, and in linear space the same vector with conversion 0.
  decodeHDR = Vector4f(-1, 1, 0, 0);
  convertToLinear = 0.0f;
  staticUV1 = 0.0f;
  switch (textureType) {
    case 2: decodeHDR = Vector4f(97, 1, 0, 0), convertToLinear = gamma ? 1.0f : 0.0f; break;
    case 3: decodeHDR = Vector4f(5, 1, 0, 0), convertToLinear = gamma ? 1.0f : 0.0f; break;
    // Shares its decode vector with type 3 but never asks for the conversion, and selects the
    // static UV set instead.
    case 5: decodeHDR = Vector4f(5, 1, 0, 0), staticUV1 = 1.0f; break;
    case 6: staticUV1 = 1.0f; break;
    default: break;
  }
}

void DrawGIBoundsBox(const AABB& bounds) {
  GfxDevice* device = GetMainGfxDevice();
  Material* material = OverlayMaterial("Unlit/Color", s_UnlitColor);
  if (!device || !material) return;
  // The corners are computed from the bounds directly, so the world matrix has to be identity
  // while they are drawn. The old one is put back at the end, even if the pass could not be set.
  const Matrix4x4f world = device->GetWorldMatrix();
  device->SetWorldMatrix(Matrix4x4f::identity);
  material->SetColor(Id("_Color"), kChartColour);
  VertexInputAssignment inputs;
  if (SetUpPass(*material, inputs)) {
    // The box is 1 percent larger than the bounds, so its lines do not coincide with surfaces
    // lying on them: an extent of 2 becomes 2.02.
    const Vector3f c = bounds.GetCenter(), e = bounds.GetExtent() * 1.01f;
    auto corner = [&](int i) {
      // Bits 0, 1 and 2 of the index choose the sign on x, y and z. Corner 5 is binary 101 and so
      // lies at +x, -y, +z.
      return Vector3f(c.x + ((i & 1) ? e.x : -e.x), c.y + ((i & 2) ? e.y : -e.y), c.z + ((i & 4) ? e.z : -e.z));
    };
    // The two corners of each edge differ in one bit: 0 and 1 along x, 0 and 2 along y, 0 and 4
    // along z, with four edges for each axis.
    static const int kEdges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                      {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    device->BeginImmediateGeometry(kPrimitiveLines, &inputs);
    for (const auto& edge : kEdges)
      for (int end : edge) {
        const Vector3f p = corner(end);
        device->AddImmediateVertex(p.x, p.y, p.z);
      }
    device->EndImmediateGeometry();
  }
  device->SetWorldMatrix(world);
}

// Draws the border, then the texture over it, then for a positive scale the renderer's charts on
// top. The order matters, as the border is a filled quad that would cover the texture.
void DrawGITextureOverlay(Texture2D* texture, int32_t lightmapIndex, Object* renderer, int32_t textureType,
                          float scale) {
  GfxDevice* device = GetMainGfxDevice();
  if (!texture || !device) return;
  const RectInt viewport = device->GetViewport();
  DeviceMatrixState saved(*device);
  ScreenManager* screen = GetScreenManagerPtr();
  int32_t w = 0, h = 0;
  // The size is fitted to the screen; without a screen manager the current viewport stands in for
  // it.
  ComputeGIOverlaySize(texture->GetDataWidth(), texture->GetDataHeight(), screen ? screen->GetWidth() : viewport.width,
                       screen ? screen->GetHeight() : viewport.height, scale, w, h);
  Matrix4x4f projection;
  projection.SetOrtho(0, 1, 0, 1, -1, 1);
  device->SetProjectionMatrix(projection);
  device->SetViewMatrix(Matrix4x4f::identity);
  device->SetWorldMatrix(Matrix4x4f::identity);
  bool drawn = false;
  Material* border = OverlayMaterial("Unlit/Color", s_UnlitColor);
  Material* textured = OverlayMaterial("Hidden/GIDebug/TextureUV", s_TextureUV);
  if (border && textured) {
    border->SetColor(Id("_Color"), scale > 0.0f ? Vector4f(1, 1, 1, 1) : Vector4f(0.949020f, 0.721569f, 0.266667f, 1));
    VertexInputAssignment inputs;
    if (SetUpPass(*border, inputs)) {
      // The border quad starts one texel earlier and is two larger than the texture. For w = 256
      // it spans 4 to 262 and the texture 5 to 261, which leaves one texel on each side.
      device->SetViewport(RectInt{4, 4, w + 2, h + 2});
      DrawUnitQuad(*device, inputs);
      Vector4f decode;
      float linear = 0.0f, staticUV1 = 0.0f;
      GetGIOverlayDecoding(textureType, decode, linear, staticUV1);
      textured->SetTexture(Id("_MainTex"), texture->GetInstanceID());
      textured->SetColor(Id("_Decode_HDR"), decode);
      textured->SetFloat(Id("_ConvertToLinearSpace"), linear);
      textured->SetFloat(Id("_StaticUV1"), staticUV1);
      // Resets the tiling, since the slots may still hold a renderer's values and would then show
      // only part of the texture.
      SetLightmapSTVectors(Vector4f(1, 1, 0, 0));
      if (SetUpPass(*textured, inputs)) {
        device->SetViewport(RectInt{5, 5, w, h});
        DrawUnitQuad(*device, inputs);
        drawn = true;
      }
    }
  }
  // The charts need the viewport of the textured quad, so they are skipped unless that quad was
  // drawn.
  if (drawn && scale > 0.0f && renderer)
    if (auto* meshRenderer = dynamic_cast<MeshRenderer*>(renderer))
      DrawMeshRendererCharts(*device, *meshRenderer, lightmapIndex);
  // The viewport is put back by hand on every path past the first check, apart from the matrices
  // held by the saved state.
  device->SetViewport(viewport);
}
