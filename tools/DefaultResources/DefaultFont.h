#pragma once
// The player's default font ("Arial.ttf" in the built-in resources): a dynamic font over the
// DejaVu Sans bytes at size 16, its empty 8-bit alpha texture and its material on the font
// shader. Characters other fonts and it lack reach the CJK face through the fallback names.

#include <string>

class Material;
class Shader;
class Texture2D;
namespace TextRenderingPrivate {
class Font;
}

namespace default_resources {

/// The font's bytes at build time (fonts-dejavu-core).
inline constexpr const char* kDefaultFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct DefaultFontAssets {
  TextRenderingPrivate::Font* font = nullptr;
  Texture2D* texture = nullptr;
  Material* material = nullptr;
};
/// Makes the three assets; false with a reason when the font file or the shader is missing.
bool MakeDefaultFont(Shader* fontShader, DefaultFontAssets& out, std::string& error);

}  // namespace default_resources
