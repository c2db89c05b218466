#pragma once
// A text mesh: text laid out by the text cache into a mesh of its own, in the local space of
// its game object, scaled by the font's pixel scale and a character size. The class (id 102)
// is not registered with the class registry, so no stored object becomes one: its owner makes
// it. Every live text mesh is rebuilt when a font texture is rebuilt.

#include <cstdint>
#include <string>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Objects/PPtr.h"

class GameObject;
class Mesh;

namespace TextRenderingPrivate {
class Font;

class TextMesh {
 public:
  static constexpr int32_t kClassID = 102;

  TextMesh();
  ~TextMesh();
  TextMesh(const TextMesh&) = delete;
  TextMesh& operator=(const TextMesh&) = delete;

  /// Rebuilds the mesh from the text cache (made on first use) and hands it to the game
  /// object's MeshRenderer when there is one; nothing without a font.
  void ApplyToMesh();
  /// ApplyToMesh for every live text mesh, in creation order.
  static void ApplyToAllTextMeshes();

  Mesh* GetMesh() const;

  std::u16string m_Text;
  PPtr<Font> m_Font;  // null: the built-in default font
  PPtr<GameObject> m_GameObject;
  float m_OffsetZ = 0.0f;
  int16_t m_Alignment = 0;
  int16_t m_Anchor = 0;
  float m_CharacterSize = 1.0f;
  float m_LineSpacing = 1.0f;
  float m_TabSize = 4.0f;
  int32_t m_FontSize = 0;
  int32_t m_FontStyle = 0;
  ColorRGBA32 m_Color = kOpaqueWhite32;
  bool m_RichText = true;

 private:
  PPtr<Mesh> m_Mesh;
  TextMesh* m_Previous = nullptr;
  TextMesh* m_Next = nullptr;
};

}  // namespace TextRenderingPrivate
