/*
 * Lays out one panel of sprites in three rows: sprite types at y = 200, fill modes and a gradient
 * at y = 0, and a premultiplied, an engine and an animated sprite at y = -200. Start does not
 * create atlas, premultipliedAtlas or paddedSprite, so they must be set before it runs. One
 * running counter gives each widget its own depth in creation order.
 */
#include "tools/PlayerData/Scripts/WidgetSprites.h"

#include "Managed/Engine/Debug.h"
#include "Managed/Engine/Transform.h"

namespace Battle {
namespace VE = VeltoEngine;
namespace {
using SpriteType = Tarq::UISpriteBase::Type;

VE::GameObject* SpriteObject(VE::Transform* parent, const char* name, float x, float y) {
  auto* object = RuntimeApi::New<VE::GameObject>(MakeManagedString(name));
  VE::Transform* t = object->get_transform();
  t->SetParent(parent, false);
  t->set_localPosition(VE::Vector3{x, y, 0.0f});
  return object;
}

// The name labels the object while sprite picks the atlas entry, so two widgets can share an
// entry, as Sliced and Advanced do with "frame".
Tarq::UISprite* AtlasSprite(VE::Transform* parent, Tarq::UIAtlas* atlas, const char* name, const char* sprite, float x,
                            float y, int32_t w, int32_t h, SpriteType type, int32_t depth) {
  auto* widget = SpriteObject(parent, name, x, y)->AddComponentGeneric<Tarq::UISprite>();
  widget->SetAtlas(atlas);
  widget->SetSpriteName(MakeManagedString(sprite));
  widget->SetType(type);
  widget->SetDimensions(w, h);
  widget->SetDepth(depth);
  return widget;
}
}  // namespace

void WidgetSprites::Start() {
  get_gameObject()->GetComponentGeneric<VE::Camera>()->set_orthographicSize(kDesignHalfHeight);
  VE::Transform* ui = RuntimeApi::New<VE::GameObject>(MakeManagedString("UI"))->get_transform();
  auto* panel = SpriteObject(ui, "Sprites", 0.0f, 0.0f)->AddComponentGeneric<Tarq::UIPanel>();
  VE::Transform* p = panel->get_transform();
  using Fill = Tarq::UISpriteBase::FillDirection;
  // Each use takes the value before the increment: the five types get 0 to 4, the fills 5 to 9,
  // and the last sprite 13. Inserting a widget shifts the depths of those after it.
  int32_t depth = 0;
  // The types.
  AtlasSprite(p, atlas, "Simple", "button", -380, 200, 80, 80, SpriteType::Simple, depth++);
  AtlasSprite(p, atlas, "Sliced", "frame", -220, 200, 160, 80, SpriteType::Sliced, depth++);
  AtlasSprite(p, atlas, "Tiled", "tile", -60, 200, 100, 32, SpriteType::Tiled, depth++);
  Tarq::UISprite* advanced =
      AtlasSprite(p, atlas, "Advanced", "frame", 120, 200, 160, 80, SpriteType::Advanced, depth++);
  // Only the centre and top are changed; the other parts keep the types they start with.
  advanced->centerType = Tarq::UISpriteBase::AdvancedType::Invisible;
  advanced->topType = Tarq::UISpriteBase::AdvancedType::Tiled;
  Tarq::UISprite* flipped = AtlasSprite(p, atlas, "Flipped", "icon", 300, 200, 64, 64, SpriteType::Simple, depth++);
  flipped->SetFlip(Tarq::UISpriteBase::Flip::Horizontally);
  // The fills.
  struct FillSprite {
    const char* name;
    const char* sprite;
    float x;
    int32_t w, h;
    Fill direction;
    // A fraction of the whole: 0.25 of the 100-high Vertical bar is 25 units, and 0.25 of
    // Radial360 is a quarter turn.
    float amount;
    bool invert;
  };
  const FillSprite fills[] = {{"Horizontal", "button", -380, 100, 40, Fill::Horizontal, 0.5f, false},
                              {"Vertical", "button", -260, 40, 100, Fill::Vertical, 0.25f, true},
                              {"Radial90", "button", -140, 80, 80, Fill::Radial90, 0.5f, false},
                              {"Radial360", "ring", 0, 96, 96, Fill::Radial360, 0.25f, false},
                              {"Radial180", "button", 140, 80, 80, Fill::Radial180, 0.5f, false}};
  for (const FillSprite& f : fills) {
    Tarq::UISprite* s = AtlasSprite(p, atlas, f.name, f.sprite, f.x, 0, f.w, f.h, SpriteType::Filled, depth++);
    s->SetFillDirection(f.direction);
    s->SetFillAmount(f.amount);
    s->SetInvert(f.invert);
  }
  Tarq::UISprite* gradient = AtlasSprite(p, atlas, "Gradient", "button", 300, 0, 80, 80, SpriteType::Simple, depth++);
  gradient->SetApplyGradient(true);
  // The premultiplied twin at half alpha, the engine sprite and the frame animation.
  Tarq::UISprite* twin =
      AtlasSprite(p, premultipliedAtlas, "Premultiplied", "button", -220, -200, 80, 80, SpriteType::Simple, depth++);
  // Premultiplied colour has to be scaled along with alpha when it fades, which full alpha would
  // not show.
  twin->SetColor(VE::Color{1.0f, 1.0f, 1.0f, 0.5f});
  // Takes a sprite object instead of an atlas entry, so it is set up by hand, but still draws its
  // depth from the shared counter.
  auto* engineSprite = SpriteObject(p, "EngineSprite", -380, -200)->AddComponentGeneric<Tarq::UISprite2D>();
  engineSprite->SetSprite(paddedSprite);
  engineSprite->SetDimensions(64, 64);
  engineSprite->SetDepth(depth++);
  // Starts on "walk01" while the animation's prefix is "run", so the starting sprite and the
  // animation's frames can be told apart.
  Tarq::UISprite* runner = AtlasSprite(p, atlas, "Runner", "walk01", -60, -200, 48, 48, SpriteType::Simple, depth++);
  auto* animation = runner->get_gameObject()->AddComponentGeneric<Tarq::UISpriteAnimation>();
  animation->SetNamePrefix(MakeManagedString("run"));
  animation->snap = false;
  animation->SetFramesPerSecond(0);  // holds its first frame: the capture does not depend on timing
  // Called last, so the restart happens with the prefix, snap and rate already in place.
  animation->Rewind();
  VE::Debug::Log(MakeManagedString("WidgetSprites: built the sprite screen"));
}

}  // namespace Battle
