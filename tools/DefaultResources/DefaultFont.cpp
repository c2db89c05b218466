/*
 * Builds a dynamic font object from a font file on the build machine, together with the texture
 * and material it draws with. The file and the shader are checked before any object is created, so
 * those failures leave nothing to clean up. The three objects are then linked to each other and
 * handed out together.
 */
#include "tools/DefaultResources/DefaultFont.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "Runtime/Materials/Material.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureFormat.h"
#include "tools/DefaultResources/FontMaterial.h"

namespace default_resources {

bool MakeDefaultFont(Shader* fontShader, DefaultFontAssets& out, std::string& error) {
  std::ifstream in(kDefaultFontFile, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.empty()) {
    error = std::string("the default font needs ") + kDefaultFontFile + " (fonts-dejavu-core)";
    return false;
  }
  if (!fontShader) {
    error = "the default font needs Font.shader, which is not packed";
    return false;
  }
  auto* texture =
      static_cast<Texture2D*>(CreateObjectFromClassID(kTexture2DClassID, 0, kMemBaseObject, kCreateObjectDefault));
  auto* font = static_cast<TextRenderingPrivate::Font*>(
      CreateObjectFromClassID(TextRenderingPrivate::Font::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
  Material* material = Material::CreateFromShader(fontShader, 0);
  // The texture is initialised only when all three objects exist, since the tests stop at the
  // first failure. Whatever was created is destroyed on the way out.
  if (!texture || !font || !material || !texture->InitTexture(256, 256, kTexFormatAlpha8, 0, 1, -1, 0)) {
    error = "the font, texture or material class is not registered";
    if (texture) DestroyObject(texture);
    if (font) DestroyObject(font);
    if (material) DestroyObject(material);
    return false;
  }
  texture->SetName("Font Texture");
  SetUpFontMaterial(*material, *texture);
  font->SetName("Arial");
  font->m_ConvertCase = TextRenderingPrivate::Font::kDynamicFont;
  font->m_FontSize = 16;
  font->m_FontNames.emplace_back("Arial");
  font->m_FontData.assign(bytes.begin(), bytes.end());
  font->m_Texture = texture;
  font->m_DefaultMaterial = material;
  // The output is written only on success, so a failed call leaves the caller's struct as it was.
  out = DefaultFontAssets{font, texture, material};
  return true;
}

}  // namespace default_resources
