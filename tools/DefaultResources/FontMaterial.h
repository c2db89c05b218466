#pragma once
// The material a dynamic font's texts draw with: "Font Material" on the font shader, the font's
// coverage texture as its main texture. The default font and the data builder's scene fonts
// share it; the text graphics read the texture back through the material.

class Material;
class Texture2D;

namespace default_resources {

/// Names the material (whose shader is already set) and binds the texture as "_MainTex", into
/// the saved properties too: a stand-in shader of the default resources declares none, and the
/// saved value is what the material is written with.
void SetUpFontMaterial(Material& material, const Texture2D& texture);

}  // namespace default_resources
