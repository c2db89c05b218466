#pragma once
// Draws a texture into a rectangle of the current render target in pixel coordinates, whole
// or as a nine-slice (fixed borders, stretched middle), tinted with a packed vertex colour,
// with the caller's material or the built-in GUI texture material ("Internal-GUITexture.shader"
// of the built-in resources, made on first use). The caller has set up a pixel projection.
// Rectangles snap to whole pixels: floor(x + 0.5). Main thread.

#include <cstdint>

class Material;
class Texture;

/// One vertex as written to the dynamic vertex buffer: position (z 0), packed colour, uv.
struct GUITextureVertex {
  float x, y, z;
  uint32_t color;
  float u, v;
};
static_assert(sizeof(GUITextureVertex) == 24);

void DrawGUITexture(float x, float y, float width, float height, Texture* texture, float sourceX, float sourceY,
                    float sourceWidth, float sourceHeight, int32_t left, int32_t right, int32_t top, int32_t bottom,
                    uint32_t color, Material* material);
/// The whole texture, no borders.
void DrawGUITextureSimple(float x, float y, float width, float height, Texture* texture, uint32_t color,
                          Material* material);
/// The whole texture with borders.
void DrawGUITextureWithBorders(float x, float y, float width, float height, Texture* texture, int32_t left,
                               int32_t right, int32_t top, int32_t bottom, uint32_t color, Material* material);

/// The built-in GUI texture material, made on first use (null without the shader resource).
Material* GetGUITextureMaterial();
/// Puts the texture into the material's "_MainTex" with the scale of a padded texture.
void SetGUITextureOnMaterial(Material& material, Texture& texture);
