/*
 * Draws up to three child panels as plain coloured rectangles, once, in Start. Each child with a
 * rect transform and a canvas renderer gets its own four-vertex mesh, the default canvas material
 * with the white texture, and a colour from a table. The last log line gives the number of panels
 * that got that far.
 */
#include "tools/PlayerData/Scripts/CanvasPanels.h"

#include <string>

#include "Managed/Engine/Debug.h"
#include "Managed/Engine/RectTransform.h"
#include "Managed/Engine/Transform.h"

namespace Battle {
namespace VE = VeltoEngine;

void CanvasPanels::Start() {
  VE::Transform* canvas = get_transform();
  int32_t drawn = 0;
  // Children past the third are ignored, and fewer than three is fine.
  for (int32_t i = 0; i < canvas->get_childCount() && i < 3; ++i) {
    auto* rect = ManagedCast<VE::RectTransform>(canvas->GetChild(i));
    VE::CanvasRenderer* renderer =
        VE::Object::ImplicitToBool(rect) ? rect->get_gameObject()->GetComponentGeneric<VE::CanvasRenderer>() : nullptr;
    if (!VE::Object::ImplicitToBool(renderer)) {
      VE::Debug::LogError(MakeManagedString("CanvasPanels: a panel has no rect transform or canvas renderer"));
      // A faulty panel is reported and passed over; the others are still drawn.
      continue;
    }
    // The quad over the panel's rectangle in its own space, corners counter-clockwise.
    const VE::Rect area = rect->get_rect();
    auto* positions = ManagedArrayOf<VE::Vector3>::New(4);
    auto* colors = ManagedArrayOf<VE::Color32>::New(4);
    auto* uvs = ManagedArrayOf<VE::Vector2>::New(4);
    // For x = -50, y = -20, width 100 and height 40 the corners are (-50, -20), (-50, 20), (50,
    // 20), (50, -20). The texture coordinates below follow the same order: (0, 0), (0, 1), (1, 1),
    // (1, 0).
    const float xs[4] = {area.x, area.x, area.x + area.width, area.x + area.width};
    const float ys[4] = {area.y, area.y + area.height, area.y + area.height, area.y};
    for (size_t k = 0; k < 4; ++k) {
      (*positions)[k] = VE::Vector3{xs[k], ys[k], 0};
      (*colors)[k] = VE::Color32{255, 255, 255, 255};
      (*uvs)[k] = VE::Vector2{k >= 2 ? 1.0f : 0.0f, k == 1 || k == 2 ? 1.0f : 0.0f};
    }
    auto* triangles = ManagedArrayOf<int32_t>::New(6);
    const int32_t corners[6] = {0, 1, 2, 2, 3, 0};
    for (size_t k = 0; k < 6; ++k) (*triangles)[k] = corners[k];
    auto* mesh = RuntimeApi::New<VE::Mesh>();
    mesh->set_vertices(positions);
    mesh->set_colors32(colors);
    mesh->set_uv(uvs);
    mesh->SetTriangles(triangles, 0);
    renderer->SetMesh(mesh);
    renderer->SetMaterialAndTexture(VE::Canvas::GetDefaultCanvasMaterial(), VE::Texture2D::get_whiteTexture());
    // The colour goes by child index, not by `drawn`, so a skipped panel does not shift the
    // colours of those after it.
    const float* c = kColours[i];
    renderer->SetColor(VE::Color{c[0], c[1], c[2], c[3]});
    ++drawn;
  }
  VE::Debug::Log(MakeManagedString(("CanvasPanels: " + std::to_string(drawn) + " panels drawn").c_str()));
}

}  // namespace Battle
