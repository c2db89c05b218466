/*
 * Builds one line of text as a canvas mesh by hand, once, in Start. It looks up the font and its
 * texture by name among the loaded objects, lets a text generator lay the text out over this
 * object's rectangle, and turns the resulting quads into a mesh for the canvas renderer. A missing
 * asset or component, or a failed layout, ends Start with an error in the log and no mesh set.
 */
#include "tools/PlayerData/Scripts/CanvasLabel.h"

#include <string>

#include "Managed/Engine/Debug.h"
#include "Managed/Engine/RectTransform.h"
#include "Managed/Engine/Transform.h"

namespace Battle {
namespace VE = VeltoEngine;

namespace {
// Returns the first object of the type whose name equals `name` exactly, or null when nothing
// matches or the search gives no array.
VE::Object* FindAsset(ManagedTypeObject* type, const char* name) {
  ManagedArrayOf<VE::Object*>* found = VE::Resources::FindObjectsOfTypeAll(type);
  for (int32_t i = 0; found && i < found->Length(); ++i)
    if (RuntimeApi::StringToUTF8((*found)[size_t(i)]->get_name()) == name) return (*found)[size_t(i)];
  return nullptr;
}
}  // namespace

void CanvasLabel::Start() {
  auto* font = ManagedCast<VE::Font>(FindAsset(VE::Object::TypeObjectOf<VE::Font>(), kFontName));
  auto* texture = ManagedCast<VE::Texture2D>(FindAsset(VE::Object::TypeObjectOf<VE::Texture2D>(), kFontTextureName));
  auto* rect = ManagedCast<VE::RectTransform>(get_transform());
  VE::CanvasRenderer* renderer = get_gameObject()->GetComponentGeneric<VE::CanvasRenderer>();
  // All four are checked together before anything is allocated, so the early return has nothing to
  // dispose.
  if (!VE::Object::ImplicitToBool(font) || !VE::Object::ImplicitToBool(texture) || !VE::Object::ImplicitToBool(rect) ||
      !VE::Object::ImplicitToBool(renderer)) {
    VE::Debug::LogError(
        MakeManagedString("CanvasLabel: the font, its texture, the rect transform or the renderer is missing"));
    return;
  }
  const VE::Rect area = rect->get_rect();
  VE::TextLayoutSettings settings{};
  settings.font = font;
  settings.color = VE::Color{kRed, kGreen, kBlue, 1.0f};
  settings.fontSize = kFontSize;
  settings.lineSpacing = 1.0f;
  settings.scaleFactor = 1.0f;
  settings.anchor = VE::TextAnchor::MiddleCenter;
  settings.horizontalOverflow = VE::HorizontalWrapMode::Overflow;
  settings.verticalOverflow = VE::VerticalWrapMode::Overflow;
  // The layout gets the rectangle's size and pivot but not its position.
  settings.extents = VE::Vector2{area.width, area.height};
  settings.pivot = rect->get_pivot();
  auto* generator = RuntimeApi::New<VE::TextGenerator>();
  if (!generator->Populate(MakeManagedString(kText), settings)) {
    VE::Debug::LogError(MakeManagedString("CanvasLabel: the text could not be laid out"));
    // The generator is disposed by hand on this path as well as at the end; a new early return
    // after its creation must do the same.
    generator->DisposeNative();
    return;
  }
  // The generator's quads (four vertices each, the last four the end of the text) as a mesh.
  System::Collections::Generic::List<VE::UIVertex>* vertices = generator->GetVertices();
  const int32_t count = vertices->get_Count();
  auto* positions = ManagedArrayOf<VE::Vector3>::New(count);
  auto* colors = ManagedArrayOf<VE::Color32>::New(count);
  auto* uvs = ManagedArrayOf<VE::Vector2>::New(count);
  for (int32_t i = 0; i < count; ++i) {
    const VE::UIVertex v = vertices->get_Item(i);
    (*positions)[size_t(i)] = v.position;
    (*colors)[size_t(i)] = v.color;
    (*uvs)[size_t(i)] = v.uv0;
  }
  // Whole quads only: 10 vertices would give 2 quads and 12 indices.
  const int32_t quads = count / 4;
  auto* triangles = ManagedArrayOf<int32_t>::New(quads * 6);
  for (int32_t q = 0; q < quads; ++q) {
    const int32_t corners[6] = {0, 1, 2, 2, 3, 0};
    // Each quad becomes two triangles that share corners 0 and 2. Quad 1 starts at vertex 4, so
    // its indices are 4, 5, 6, 6, 7, 4.
    for (int32_t k = 0; k < 6; ++k) (*triangles)[size_t(q * 6 + k)] = q * 4 + corners[k];
  }
  auto* mesh = RuntimeApi::New<VE::Mesh>();
  mesh->set_vertices(positions);
  mesh->set_colors32(colors);
  mesh->set_uv(uvs);
  // The indices refer to the vertices set above, so they go in last.
  mesh->SetTriangles(triangles, 0);
  renderer->SetMesh(mesh);
  renderer->SetMaterialAndTexture(VE::Canvas::GetDefaultCanvasMaterial(), texture);
  // The counts come from the generator, so the line is put together before the generator is
  // disposed.
  const std::string line = "CanvasLabel: laid out " + std::to_string(generator->VisibleCharacterCount()) +
                           " character in " + std::to_string(generator->get_lineCount()) + " line";
  VE::Debug::Log(MakeManagedString(line.c_str()));
  generator->DisposeNative();
}

}  // namespace Battle
