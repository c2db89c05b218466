#pragma once
// The text source of the default GUI skin (tools/DefaultResources/GameSkin.txt): its nine-slice
// textures, made from the colours it lists, and its styles as native records named by their
// skin slot. The resource tool stores them as the skin asset; the GUI's golden frames draw with
// the same records.

#include <memory>
#include <string>
#include <vector>

class GUIStyleRecord;
class Texture2D;

namespace default_resources {

struct DefaultSkinSource {
  /// Each texture named "GameSkin/<file>".
  std::vector<Texture2D*> textures;
  /// The styles in source order, each named by its slot ("box", "button", ...).
  std::vector<std::unique_ptr<GUIStyleRecord>> styles;
  DefaultSkinSource();
  ~DefaultSkinSource();
  DefaultSkinSource(DefaultSkinSource&&) noexcept;
  DefaultSkinSource& operator=(DefaultSkinSource&&) noexcept;
  /// The style of the slot name, or null.
  const GUIStyleRecord* Find(const std::string& name) const;
};

/// Reads the source and makes its textures; false (with the error and the line) on a malformed
/// line, a bad or unknown style setting, or a background that names no texture above it.
bool ReadDefaultSkinSource(const std::string& sourceFile, DefaultSkinSource& out, std::string& error);
/// Destroys the textures ReadDefaultSkinSource made.
void DestroyDefaultSkinTextures(DefaultSkinSource& source);

}  // namespace default_resources
