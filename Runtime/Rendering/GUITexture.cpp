/*
 * Draws a texture as a pixel-snapped quad or nine-slice through the device's dynamic vertex
 * buffer. DrawGUITexture reserves a chunk, has BuildGUITextureGeometry fill it, releases it, puts
 * the texture on the material and then draws the same chunk once for each usable pass. Texture
 * coordinates are computed for the unpadded image, and SetGUITextureOnMaterial supplies the scale
 * that fits them to the stored size, so the two must stay in step. The built-in material is shared
 * between calls and remembered by instance id.
 */
#include "Runtime/Rendering/GUITexture.h"

#include <cmath>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Files/BuiltinResourceTable.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Materials/GlintformShader.h"
#include "Runtime/Materials/Material.h"
#include "Runtime/Materials/PassContext.h"
#include "Runtime/Materials/Shader.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Rendering/EffectGeometry.h"
#include "Runtime/Rendering/VertexInputs.h"
#include "Runtime/ShaderValues/FastPropertyName.h"
#include "Runtime/Textures/Texture.h"

namespace {

constexpr int32_t kLightmapFormatNotPadded = 6;

/// The material's instance id: a destroyed material (engine clean-up) is made again.
int32_t s_GUITextureMaterial = 0;

int32_t MainTexID() {
  static const int32_t id = FastPropertyName::IdForName("_MainTex");
  return id;
}

// A power of two has a single bit set: 64 & 63 is 0, while 96 & 95 is 64. The first test is needed
// because 0 would pass the bit test.
bool IsPowerOfTwo(int32_t value) { return value > 0 && (value & (value - 1)) == 0; }

}  // namespace

Material* GetGUITextureMaterial() {
  // Resolving the id on each call finds out whether the material still exists, which a kept
  // pointer could not tell.
  if (auto* existing = dynamic_cast<Material*>(PPtr<Object>(s_GUITextureMaterial).Dereference())) return existing;
  BuiltinResourceTable* table = GetBuiltinResourceTable();
  auto* shader =
      table ? dynamic_cast<Shader*>(table->GetResource(kShaderClassID, "Internal-GUITexture.shader")) : nullptr;
  // The stored id is left as it is, so the next call looks for the shader again.
  if (!shader) return nullptr;
  Material* material = Material::CreateFromShader(shader, kEngineSupportObjectHideFlags);
  s_GUITextureMaterial = material ? material->GetInstanceID() : 0;
  return material;
}

// Changes the given material for good: a caller's own material keeps this texture and scale after
// the draw.
void SetGUITextureOnMaterial(Material& material, Texture& texture) {
  const int32_t id = MainTexID();
  material.SetTexture(id, texture.GetInstanceID());
  // A negative index means the material has no such texture property, so there is no scale to set.
  if (material.GetProperties().FindTexture(id) < 0) return;
  const int32_t width = texture.GetDataWidth(), height = texture.GetDataHeight();
  // Only a 2D texture with a side that is not a power of two can count as padded, and only if it
  // cannot keep that size.
  const bool padded = (!IsPowerOfTwo(width) || !IsPowerOfTwo(height)) &&
                      texture.GetDimension() == kTextureDimension2D && !texture.CanKeepNonPowerOfTwoSize() &&
                      texture.GetLightmapFormat() != kLightmapFormatNotPadded;
  if (!padded) {
    // Written even for the plain case, because the material may still hold the scale of a padded
    // texture drawn before.
    material.SetTextureScaleAndOffset(id, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
    return;
  }
  // Both sizes are shifted by the global quality level when the texture has mipmaps. A data width
  // of 100 stored as 128 at level 1 gives 50 / 64 = 0.78125. A stored size that shifts down to 0
  // answers 1 instead of dividing by it.
  const int32_t shift = texture.HasMipMap() ? Texture::GetGlobalTextureQuality() : 0;
  auto scale = [shift](int32_t data, int32_t stored) {
    const int32_t storedShifted = stored >> shift;
    return storedShifted < 1 ? 1.0f : float(data >> shift) / float(storedShifted);
  };
  material.SetTextureScaleAndOffset(
      id, Vector2f(scale(width, texture.GetDeviceWidth()), scale(height, texture.GetDeviceHeight())),
      Vector2f(0.0f, 0.0f));
}

// The caller's arrays must hold 4 vertices and 6 indices without borders, or 16 and 54 with any.
uint32_t BuildGUITextureGeometry(const GUITextureRect& r, int32_t textureWidth, int32_t textureHeight, uint32_t color,
                                 GUITextureVertex* vertices, uint16_t* indices) {
  const float w = float(textureWidth), h = float(textureHeight);
  // Edges are rounded, not the size, so rectangles sharing an edge still meet. With x 10.4 and
  // width 20.3 the edges land on 10 and 31, a width of 21.
  const float xMin = std::floor(r.x + 0.5f), xMax = std::floor(r.x + r.width + 0.5f);
  const float yMin = std::floor(r.y + 0.5f), yMax = std::floor(r.y + r.height + 0.5f);
  const float uMin = r.sourceX, uMax = r.sourceX + r.sourceWidth;
  const float vMin = r.sourceY, vMax = r.sourceY + r.sourceHeight;
  if (r.left == 0 && r.right == 0 && r.top == 0 && r.bottom == 0) {
    // The largest y takes the smallest v, so v runs against y; the grid below keeps the same
    // pairing.
    vertices[0] = {xMin, yMax, 0.0f, color, uMin, vMin};
    vertices[1] = {xMax, yMax, 0.0f, color, uMax, vMin};
    vertices[2] = {xMin, yMin, 0.0f, color, uMin, vMax};
    vertices[3] = {xMax, yMin, 0.0f, color, uMax, vMax};
    const uint16_t quad[6] = {0, 2, 1, 1, 2, 3};
    for (int i = 0; i < 6; ++i) indices[i] = quad[i];
    return 4;
  }
  // A 4 x 4 grid row by row (no clamping: borders wider than the rectangle cross).
  const float xs[4] = {xMin, xMin + float(r.left), xMax - float(r.right), xMax};
  // A border is as many screen pixels as texture pixels, so over the whole texture the corners are
  // not scaled: a left border of 8 on a 64 wide texture ends at u 0.125. The texture size must not
  // be 0 here.
  const float us[4] = {uMin, uMin + float(r.left) / w, uMax - float(r.right) / w, uMax};
  // Rows run from yMax to yMin, so the bottom border comes first, in step with vs.
  const float ys[4] = {yMax, yMax - float(r.bottom), yMin + float(r.top), yMin};
  const float vs[4] = {vMin, vMin + float(r.bottom) / h, vMax - float(r.top) / h, vMax};
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 4; ++column)
      vertices[4 * row + column] = {xs[column], ys[row], 0.0f, color, us[column], vs[row]};
  int n = 0;
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      const uint16_t i = uint16_t(4 * row + column);
      // Two triangles per cell, wound like the plain quad. Row 1, column 2 starts at vertex 6 and
      // gives 6 10 7 and 7 10 11.
      const uint16_t cell[6] = {i, uint16_t(i + 4), uint16_t(i + 1), uint16_t(i + 1), uint16_t(i + 4), uint16_t(i + 5)};
      for (uint16_t index : cell) indices[n++] = index;
    }
  }
  return 16;
}

void DrawGUITexture(float x, float y, float width, float height, Texture* texture, float sourceX, float sourceY,
                    float sourceWidth, float sourceHeight, int32_t left, int32_t right, int32_t top, int32_t bottom,
                    uint32_t color, Material* material) {
  Material* builtin = GetGUITextureMaterial();
  if (!texture) {
    ErrorString("DrawGUITexture: texture is null");
    return;
  }
  GfxDevice* device = GetMainGfxDevice();
  if (!device) return;
  GUITextureRect rect{x, y, width, height, sourceX, sourceY, sourceWidth, sourceHeight, left, right, top, bottom};
  DynamicVBO& vbo = device->GetDynamicVBO();
  DynamicVBOChunkHandle chunk;
  const bool borders = left != 0 || right != 0 || top != 0 || bottom != 0;
  // These counts must follow the same border test as BuildGUITextureGeometry, which writes without
  // checking how much room the chunk has.
  const uint32_t vertexCount = borders ? 16 : 4;
  const uint32_t indexCount = borders ? 54 : 6;
  if (!vbo.GetChunk(sizeof(GUITextureVertex), vertexCount, indexCount, kPrimitiveTriangles, &chunk)) return;
  BuildGUITextureGeometry(rect, texture->GetDataWidth(), texture->GetDataHeight(), color,
                          static_cast<GUITextureVertex*>(chunk.vbPtr), static_cast<uint16_t*>(chunk.ibPtr));
  // Writing ends here, before the draws below read the chunk.
  vbo.ReleaseChunk(chunk, vertexCount, indexCount);

  Material* drawn = material ? material : builtin;
  if (!drawn) return;
  SetGUITextureOnMaterial(*drawn, *texture);
  PassContext* context = GetSharedPassContext();
  if (!context) return;
  // The passes are set on subshader 0, so its own pass count bounds the loop (the active
  // subshader may have more passes than subshader 0).
  const Shader* shader = drawn->GetShader();
  const Glintform::LoadedShader* loaded = shader ? shader->GetLoadedShader() : nullptr;
  const int32_t passCount = loaded && !loaded->subShaders.empty() ? int32_t(loaded->subShaders[0]->passes.size()) : 0;
  for (int32_t pass = 0; pass < passCount; ++pass) {
    const ChannelBindings* bindings = drawn->SetPass(pass, *context, 0);
    // A pass that yields no bindings is left out, and the remaining passes still draw.
    if (!bindings) continue;
    // The pass's own channel bindings feed its program's inputs.
    vbo.DrawChunk(chunk, VertexInputsForBindings(*bindings), kEffectVertexChannels, GetEffectVertexDeclaration(*device),
                  nullptr, 0);
  }
}

void DrawGUITextureSimple(float x, float y, float width, float height, Texture* texture, uint32_t color,
                          Material* material) {
  DrawGUITexture(x, y, width, height, texture, 0.0f, 0.0f, 1.0f, 1.0f, 0, 0, 0, 0, color, material);
}

void DrawGUITextureWithBorders(float x, float y, float width, float height, Texture* texture, int32_t left,
                               int32_t right, int32_t top, int32_t bottom, uint32_t color, Material* material) {
  // With all four borders 0 this gives the same plain quad as DrawGUITextureSimple.
  DrawGUITexture(x, y, width, height, texture, 0.0f, 0.0f, 1.0f, 1.0f, left, right, top, bottom, color, material);
}
