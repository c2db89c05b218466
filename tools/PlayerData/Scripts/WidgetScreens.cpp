/*
 * Builds a small UI tree in Start to show panel clipping: soft-edged regions, a region nested in
 * another, a texture mask, and rotated panels. The pictures are generated texel by texel in code.
 * Each panel is a child object with its own depth and clip settings, and carries one textured
 * widget below it. Positions are relative to the parent panel, so moving one panel moves
 * everything under it.
 */
#include "tools/PlayerData/Scripts/WidgetScreens.h"

#include <cstdint>

#include "Managed/Engine/Debug.h"
#include "Managed/Engine/Texture.h"
#include "Managed/Engine/Transform.h"

namespace Battle {
namespace VE = VeltoEngine;
namespace {
struct Rgba {
  uint8_t r, g, b, a;
};

/// A point-sampled texture of w x h texels, texel (x, y) from `texel`.
template <class Texel>
VE::Texture2D* MakeScreenTexture(int32_t w, int32_t h, Texel texel) {
  auto* texture = RuntimeApi::New<VE::Texture2D>(w, h, VE::TextureFormat::RGBA32, false);
  // Texels are stored row by row: in a 4-wide texture, texel (1, 2) lands at index 2 * 4 + 1 = 9.
  auto* pixels = ManagedArrayOf<VE::Color32>::New(size_t(w * h));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const Rgba c = texel(x, y);
      (*pixels)[size_t(y * w + x)] = VE::Color32{c.r, c.g, c.b, c.a};
    }
  texture->SetPixels32(pixels);
  texture->set_filterMode(VE::FilterMode::Point);
  texture->set_wrapMode(VE::TextureWrapMode::Clamp);
  // Comes after the pixels are set, since it is the step that applies them.
  texture->Apply(false, false);
  return texture;
}

VE::Texture2D* SolidTexture(Rgba c) {
  return MakeScreenTexture(2, 2, [c](int32_t, int32_t) { return c; });
}

// Maps 0..255 to 0..1, so 160 becomes about 0.627; alpha is fixed at 1, so no translucent tint can
// come from here.
VE::Color Bytes(int r, int g, int b) {
  return VE::Color{float(r) / 255.0f, float(g) / 255.0f, float(b) / 255.0f, 1.0f};
}

VE::GameObject* Child(VE::Transform* parent, const char* name, float x, float y, float degrees) {
  auto* object = RuntimeApi::New<VE::GameObject>(MakeManagedString(name));
  VE::Transform* t = object->get_transform();
  t->SetParent(parent, false);
  t->set_localPosition(VE::Vector3{x, y, 0.0f});
  if (degrees != 0.0f) t->set_localRotation(VE::Quaternion::FromEulerDegrees(0.0f, 0.0f, degrees));
  return object;
}

Tarq::UIPanel* Panel(VE::Transform* parent, const char* name, float x, float y, float degrees, int32_t depth,
                     Tarq::UIDrawCall::Clipping clipping, VE::Vector4 region, VE::Vector2 softness) {
  Tarq::UIPanel* panel = Child(parent, name, x, y, degrees)->AddComponentGeneric<Tarq::UIPanel>();
  panel->SetDepth(depth);
  panel->SetClippingMode(clipping);
  panel->set_baseClipRegion(region);
  panel->set_softEdge(softness);
  return panel;
}

Tarq::UITexture* Texture(Tarq::UIPanel* panel, const char* name, VE::Texture* texture, int32_t w, int32_t h,
                         VE::Color tint) {
  Tarq::UITexture* widget =
      Child(panel->get_transform(), name, 0.0f, 0.0f, 0.0f)->AddComponentGeneric<Tarq::UITexture>();
  widget->set_mainTexture(texture);
  widget->SetDimensions(w, h);
  widget->SetColor(tint);
  return widget;
}
}  // namespace

void WidgetScreens::Start() {
  VE::Camera* camera = get_gameObject()->GetComponentGeneric<VE::Camera>();
  camera->set_orthographicSize(kDesignHalfHeight);
  VE::Transform* ui = RuntimeApi::New<VE::GameObject>(MakeManagedString("UI"))->get_transform();
  const VE::Vector2 sharp{0.0f, 0.0f};
  using Clip = Tarq::UIDrawCall::Clipping;

  Tarq::UIPanel* root = Panel(ui, "Screen", 0, 0, 0, 0, Clip::None, VE::Vector4{0, 0, 300, 200}, sharp);
  Texture(root, "Backdrop", SolidTexture({48, 64, 96, 255}), 880, 560, Bytes(255, 255, 255));

  // Odd x + y gives yellow, even gives blue: (0, 0) is blue, (1, 0) yellow.
  VE::Texture2D* checker = MakeScreenTexture(4, 4, [](int32_t x, int32_t y) {
    return (x + y) % 2 ? Rgba{240, 200, 40, 255} : Rgba{40, 120, 220, 255};
  });
  Tarq::UIPanel* soft = Panel(root->get_transform(), "Soft", -200, 40, 0, 1, Clip::SoftRect,
                              VE::Vector4{0, 0, 400, 320}, VE::Vector2{24, 24});
  // At 480 x 400 the checker overhangs the 400 x 320 region by 40 on each side, so all four soft
  // edges have something to cut.
  Texture(soft, "Checker", checker, 480, 400, Bytes(255, 255, 255));
  // In Soft's space this region spans x from -220 to -20, while Soft's own starts at -200: the
  // left 20 units lie outside the parent's region.
  Tarq::UIPanel* nested = Panel(soft->get_transform(), "Nested", -120, 60, 0, 2, Clip::SoftRect,
                                VE::Vector4{0, 0, 200, 140}, VE::Vector2{12, 12});
  Texture(nested, "Red", SolidTexture({230, 80, 60, 255}), 260, 200, Bytes(255, 255, 255));
  // Has no clipping of its own, yet its turned corners reach past Soft's right and bottom edges,
  // so any cut there comes from the parent.
  Tarq::UIPanel* turned =
      Panel(soft->get_transform(), "Turned", 150, -100, 20, 3, Clip::None, VE::Vector4{0, 0, 300, 200}, sharp);
  Texture(turned, "Green", SolidTexture({80, 200, 120, 255}), 160, 100, Bytes(255, 255, 255));

  Tarq::UIPanel* masked =
      Panel(root->get_transform(), "Masked", 250, 150, 0, 4, Clip::MaskTexture, VE::Vector4{0, 0, 300, 200}, sharp);
  // The left column is opaque and the right has alpha 96 / 255, about 0.38; y is ignored, so both
  // rows match.
  masked->set_clipMask(MakeScreenTexture(2, 2, [](int32_t x, int32_t) {
    return Rgba{255, 255, 255, uint8_t(x == 0 ? 255 : 96)};
  }));
  // The texture is white and the orange comes from the tint, unlike Red and Green, whose colour is
  // in the texels.
  Texture(masked, "Orange", SolidTexture({255, 255, 255, 255}), 280, 180, Bytes(255, 160, 40));

  Tarq::UIPanel* rotated = Panel(root->get_transform(), "Rotated", 250, -150, 30, 5, Clip::SoftRect,
                                 VE::Vector4{0, 0, 240, 140}, VE::Vector2{16, 16});
  // 200 x 200 in a 240 x 140 region: 30 units overhang at top and bottom, none at the sides.
  Texture(rotated, "Violet", SolidTexture({255, 255, 255, 255}), 200, 200, Bytes(200, 120, 255));
  VE::Debug::Log(MakeManagedString("WidgetScreens: built the widget screen"));
}

}  // namespace Battle
