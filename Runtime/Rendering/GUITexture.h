#pragma once
// Draws a texture into a rectangle of the current render target in pixel coordinates, whole
// or as a nine-slice (fixed borders, stretched middle), tinted with a packed vertex colour,
// with the caller's material or the built-in GUI texture material ("Internal-GUITexture.shader"
// of the built-in resources, made on first use). The caller has set up a pixel projection.
// Rectangles snap to whole pixels: floor(x + 0.5). Main thread.
//
// Snapped quads and nine-slices go through the dynamic vertex buffer with the built-in GUI texture
// material.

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

/// A screen rectangle, its source rectangle in normalised texture coordinates and the borders.
struct GUITextureRect {
  float x, y, width, height;
  float sourceX, sourceY, sourceWidth, sourceHeight;
  int32_t left, right, top, bottom;
};
/// Writes the snapped quad (4 vertices, indices 0 2 1 1 2 3) or, with any border, the
/// nine-slice grid (16 vertices, 54 indices); answers the vertex count.
uint32_t BuildGUITextureGeometry(const GUITextureRect& rect, int32_t textureWidth, int32_t textureHeight,
                                 uint32_t color, GUITextureVertex* vertices, uint16_t* indices);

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
