#include "tools/PlayerData/Scripts/SpriteParade.h"

#include <string>
#include <vector>

#include "Game/Toolkits/Sprites/PlivSlicedSprite.h"
#include "Game/Toolkits/Sprites/PlivSpriteFromTexture.h"
#include "Game/Toolkits/Sprites/PlivStaticSpriteBatcher.h"
#include "Game/Toolkits/Sprites/PlivTextMesh.h"
#include "Managed/Engine/Camera.h"
#include "Managed/Engine/Material.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/Resources.h"
#include "Managed/Engine/Transform.h"
#include "Runtime/Core/Logging/Log.h"
#include "tools/PlayerData/Scripts/GlyphTableFont.h"

namespace Battle {
namespace VE = VeltoEngine;
namespace {
// The packed shapes' names, in the atlas's order.
constexpr const char* kShapes[] = {"disc", "square", "diamond", "ring", "bar", "cross", "dot", "frame"};

Pliv::PlivClip* NewClip(Pliv::PlivSpriteCollectionData* collection, const char* name, Pliv::ClipPlayback mode,
                        std::initializer_list<int32_t> sprites) {
  auto* clip = RuntimeApi::New<Pliv::PlivClip>();
  clip->name = MakeManagedString(name);
  clip->playback = mode;
  clip->frameRate = 10.0f;
  clip->loopFrom = 2;
  clip->frames = ManagedArrayOf<Pliv::PlivClipFrame*>::New(int32_t(sprites.size()));
  int32_t i = 0;
  for (int32_t sprite : sprites) {
    auto* frame = RuntimeApi::New<Pliv::PlivClipFrame>();
    frame->collection = collection;
    frame->spriteIndex = sprite;
    frame->raisesEvent = i == 1;
    (*clip->frames)[size_t(i++)] = frame;
  }
  return clip;
}

/// A toolkit font filled from the data folder's glyph table over its atlas, in world units of
/// 100 pixels, with its kerning pairs; code 0 draws as the space.
Pliv::PlivFontData* MakeFont(VE::Texture2D* atlas, VE::TextAsset* table) {
  Pliv::PlivFontData* font = MakeGlyphTableFont(atlas, table, 0.01f, true);
  (*font->glyphs)[0] = (*font->glyphs)[size_t(' ')];
  return font;
}

Pliv::PlivTextMesh* NewText(Pliv::PlivFontData* font, VE::Vector3 position, const char* text, int32_t anchor) {
  auto* object = RuntimeApi::New<VE::GameObject>(MakeManagedString("Text"));
  object->get_transform()->set_position(position);
  auto* mesh = object->AddComponentGeneric<Pliv::PlivTextMesh>();
  mesh->set_Font(font);
  mesh->set_MaxGlyphs(128);
  mesh->set_Anchor(anchor);
  mesh->set_Text(MakeManagedString(text));
  return mesh;
}

template <class Shaped>
Shaped* NewShaped(const char* name, VE::Vector3 position, Pliv::PlivSpriteCollectionData* collection,
                  const char* sprite) {
  auto* object = RuntimeApi::New<VE::GameObject>(MakeManagedString(name));
  object->get_transform()->set_position(position);
  auto* shaped = object->AddComponentGeneric<Shaped>();
  shaped->SetSpriteFromCollection(collection, collection->GetSpriteIndexByName(MakeManagedString(sprite), 0));
  return shaped;
}

VE::GameObject* NewSpriteObject(const char* name, VE::Vector3 position) {
  auto* object = RuntimeApi::New<VE::GameObject>(MakeManagedString(name));
  object->get_transform()->set_position(position);
  return object;
}
}  // namespace

VE::Object* SpriteParade::FindAsset(ManagedTypeObject* type, const char* name) {
  ManagedArrayOf<VE::Object*>* found = VE::Resources::FindObjectsOfTypeAll(type);
  for (int32_t i = 0; found && i < found->Length(); ++i)
    if (RuntimeApi::StringToUTF8((*found)[size_t(i)]->get_name()) == name) return (*found)[size_t(i)];
  return nullptr;
}

void SpriteParade::Awake() {
  animators = RuntimeApi::New<System::Collections::Generic::List<Pliv::PlivSpriteAnimator*>>();
  auto* atlas = ManagedCast<VE::Texture2D>(FindAsset(VE::Object::TypeObjectOf<VE::Texture2D>(), kAtlasName));
  auto* text = ManagedCast<VE::TextAsset>(FindAsset(VE::Object::TypeObjectOf<VE::TextAsset>(), kAtlasName));
  if (!Pliv::Present(atlas) || !Pliv::Present(text)) {
    VE::Debug::LogError(MakeManagedString("SpriteParade: the scene has no sprite atlas"));
    return;
  }
  // The toolkit camera over the native 960 x 640 design: 4:3 screens snap to whole scales,
  // every other screen fits inside, centred.
  Pliv::PlivCamera* lens = get_gameObject()->AddComponentGeneric<Pliv::PlivCamera>();
  lens->dataVersion = Pliv::PlivCamera::kCurrentVersion;
  lens->settings->Ctor();
  lens->settings->pixelsPerWorldUnit = 100.0f;
  lens->screenRules = ManagedArrayOf<Pliv::PlivScreenRule*>::New(2);
  Pliv::PlivScreenRule* tablet = Pliv::PlivScreenRule::MakeDefault();
  tablet->name = MakeManagedString("4:3 tablets");
  tablet->match = Pliv::RuleMatch::AspectRatio;
  tablet->scaling = Pliv::RuleScaling::FitInsideSnapped;
  (*lens->screenRules)[0] = tablet;
  (*lens->screenRules)[1] = Pliv::PlivScreenRule::MakeDefault();

  // A damaged packer text fails the build with the runtime's parse or index failure: the scene
  // then says so and shows no sprites, instead of ending the run with the escaped exception.
  Pliv::PlivSpriteCollectionData* collection = nullptr;
  try {
    collection = Pliv::PlivSpriteCollectionData::CreateFromPackerText(
        Pliv::PlivCollectionSize::PixelsPerWorldUnit(100.0f), text->get_text(), atlas);
  } catch (const ManagedException& failure) {
    VE::Debug::LogError(MakeManagedString(
        (std::string("SpriteParade: the scene's sprite atlas text cannot be read: ") + failure.what()).c_str()));
    return;
  }
  // The animated and still sprites below take the first eight entries by index.
  if (collection->GetSpriteCount() < int32_t(std::size(kShapes))) {
    VE::Debug::LogError(MakeManagedString(("SpriteParade: the scene's sprite atlas text has " +
                                           std::to_string(collection->GetSpriteCount()) + " sprites, fewer than the " +
                                           std::to_string(std::size(kShapes)) + " it draws")
                                              .c_str()));
    return;
  }
  collection->displayName = MakeManagedString(kAtlasName);

  // One animated sprite per playback mode along the top row.
  const struct {
    const char* name;
    Pliv::ClipPlayback mode;
  } modes[] = {{"repeat", Pliv::ClipPlayback::Repeat},
               {"loop", Pliv::ClipPlayback::RepeatFromLoopStart},
               {"once", Pliv::ClipPlayback::OneShot},
               {"pingpong", Pliv::ClipPlayback::BackAndForth},
               {"still", Pliv::ClipPlayback::Still}};
  // (The random modes are left out: the frames must be the same on every run.)
  float x = -3.6f;
  for (const auto& mode : modes) {
    VE::GameObject* object = NewSpriteObject(mode.name, VE::Vector3{x, 1.6f, 0});
    Pliv::PlivSprite* sprite = Pliv::PlivSprite::AddSpriteTo(object, collection, 0);
    auto* library = object->AddComponentGeneric<Pliv::PlivSpriteAnimation>();
    library->clips = ManagedArrayOf<Pliv::PlivClip*>::New(1);
    (*library->clips)[0] = NewClip(collection, mode.name, mode.mode, {0, 1, 2, 3, 4, 5});
    auto* animator = object->AddComponentGeneric<Pliv::PlivSpriteAnimator>();
    animator->SetLibrary(library);
    // Stepped here with a fixed frame time instead of the frame's own.
    animator->set_enabled(false);
    animator->onFrameEvent = MakeDelegate<Pliv::PlivSpriteAnimator::FrameEvent, &SpriteParade::OnFrameEvent>(this);
    animator->onCompleted = MakeDelegate<Pliv::PlivSpriteAnimator::ClipCompleted, &SpriteParade::OnClipCompleted>(this);
    animator->PlayByName(MakeManagedString(mode.name));
    animators->Add(animator);
    (void)sprite;
    x += 1.8f;
  }
  // Still sprites of every shape below: tinted, mirrored, scaled and sorted.
  x = -3.6f;
  for (int32_t i = 0; i < int32_t(std::size(kShapes)); ++i) {
    VE::GameObject* object = NewSpriteObject(kShapes[i], VE::Vector3{x, -0.4f - 0.6f * float(i % 2), 0});
    Pliv::PlivSprite* sprite = Pliv::PlivSprite::AddSpriteToByName(object, collection, MakeManagedString(kShapes[i]));
    if (!sprite) continue;
    sprite->SetColor(VE::Color{1.0f - 0.1f * float(i), 0.5f + 0.05f * float(i), 0.3f + 0.08f * float(i), 1.0f});
    sprite->SetScale(VE::Vector3{0.75f + 0.1f * float(i), 0.75f + 0.1f * float(i), 1});
    sprite->SetFlipX(i % 3 == 1);
    sprite->SetSortingOrder(i);
    x += 1.05f;
  }
  // A half-transparent one over the pixel grid, its scale fitted to whole pixels.
  VE::GameObject* ghost = NewSpriteObject("ghost", VE::Vector3{0, -2.4f, 0});
  if (Pliv::PlivSprite* sprite = Pliv::PlivSprite::AddSpriteToByName(ghost, collection, MakeManagedString("ring"))) {
    sprite->SetColor(VE::Color{1, 1, 1, 0.5f});
    sprite->FitScaleToPixels();
  }

  // Along the bottom: a frame stretched by its nine slices, diamonds tiled over an area, and
  // a disc and a bar clipped like gauges.
  auto* sliced = NewShaped<Pliv::PlivSlicedSprite>("sliced", VE::Vector3{-4.6f, -2.9f, 0}, collection, "frame");
  sliced->SetInsets(0.12f, 0.12f, 0.12f, 0.12f);
  sliced->SetPixelSize(VE::Vector2{150, 60});
  auto* tiled = NewShaped<Pliv::PlivTiledSprite>("tiled", VE::Vector3{-2.9f, -2.9f, 0}, collection, "diamond");
  tiled->SetPixelSize(VE::Vector2{140, 56});
  tiled->SetColor(VE::Color{0.6f, 0.8f, 1, 1});
  auto* gauge = NewShaped<Pliv::PlivClippedSprite>("clipped disc", VE::Vector3{2.0f, -2.4f, 0}, collection, "disc");
  gauge->SetClipMax(VE::Vector2{0.6f, 1});
  auto* bar = NewShaped<Pliv::PlivClippedSprite>("clipped bar", VE::Vector3{3.6f, -2.4f, 0}, collection, "bar");
  bar->SetClipRect(VE::Rect{0, 0, 0.4f, 1});

  // Texts: a wrapped paragraph with inline colours under a top-to-bottom tint, and a centred
  // line with a gradient command and kerned pairs.
  auto* fontAtlas = ManagedCast<VE::Texture2D>(FindAsset(VE::Object::TypeObjectOf<VE::Texture2D>(), kFontName));
  auto* fontTable = ManagedCast<VE::TextAsset>(FindAsset(VE::Object::TypeObjectOf<VE::TextAsset>(), kFontName));
  if (!Pliv::Present(fontAtlas) || !Pliv::Present(fontTable)) {
    VE::Debug::LogError(MakeManagedString("SpriteParade: the scene has no bitmap font"));
    return;
  }
  Pliv::PlivFontData* font = MakeFont(fontAtlas, fontTable);
  Pliv::PlivTextMesh* paragraph =
      NewText(font, VE::Vector3{-4.6f, 3.1f, 0},
              "Velto ^cF84Fsprites^cFFFF: sliced, tiled and clipped, with bitmap text that wraps", 0);
  paragraph->set_InlineStyles(true);
  paragraph->set_WrapEnabled(true);
  paragraph->set_WrapWidth(460);
  paragraph->set_UseBottomColor(true);
  paragraph->set_BottomColor(VE::Color{0.55f, 0.7f, 1, 1});
  Pliv::PlivTextMesh* kerned = NewText(font, VE::Vector3{0, 0.7f, 0}, "^gFF4F84FFGradient ^c8F8FAV Wa To", 4);
  kerned->set_InlineStyles(true);
  kerned->set_ApplyKerning(true);
  kerned->set_TopColor(VE::Color{1, 1, 0.9f, 1});

  // The font's atlas itself, shown through a one-sprite collection of its own.
  auto* sheet = RuntimeApi::New<VE::GameObject>(MakeManagedString("font atlas"));
  sheet->get_transform()->set_position(VE::Vector3{-3.9f, 0.75f, 0});
  sheet->AddComponentGeneric<Pliv::PlivSpriteFromTexture>()->CreateFrom(
      Pliv::PlivCollectionSize::PixelsPerWorldUnit(400), fontAtlas, Pliv::SpritePivot::Centre);

  // One batched mesh of a three-level chain: each ring turned and shrunk from its parent's.
  auto* batchObject = RuntimeApi::New<VE::GameObject>(MakeManagedString("batch"));
  batchObject->get_transform()->set_position(VE::Vector3{3.0f, 0.35f, 0});
  auto* batcher = batchObject->AddComponentGeneric<Pliv::PlivStaticSpriteBatcher>();
  batcher->formatVersion = Pliv::PlivStaticSpriteBatcher::CurrentFormatVersion;
  batcher->items = ManagedArrayOf<Pliv::PlivBatchedSprite*>::New(3);
  const char* chain[] = {"ring", "square", "dot"};
  for (int32_t i = 0; i < 3; ++i) {
    auto* item = RuntimeApi::New<Pliv::PlivBatchedSprite>();
    item->collection = collection;
    item->spriteIndex = collection->GetSpriteIndexByName(MakeManagedString(chain[i]), 0);
    // Stored children first: the parents come later in the list.
    item->parentIndex = i == 2 ? -1 : i + 1;
    item->position = i == 2 ? VE::Vector3{0, 0, 0} : VE::Vector3{0.55f, 0, 0};
    item->rotation = VE::Quaternion::FromEulerDegrees(0, 0, 30);
    item->localScale = i == 2 ? VE::Vector3{1, 1, 1} : VE::Vector3{0.7f, 0.7f, 1};
    item->color = VE::Color{1, 0.9f - 0.2f * float(i), 0.5f + 0.2f * float(i), 1};
    (*batcher->items)[size_t(i)] = item;
  }
  batcher->ComputeLocalMatrices();
  batcher->Rebuild();
}

void SpriteParade::Update() {
  if (!animators) return;
  for (int32_t i = 0; i < animators->get_Count(); ++i) animators->get_Item(i)->Advance(kStep);
}

void SpriteParade::OnFrameEvent(Pliv::PlivSpriteAnimator* animator, Pliv::PlivClip* clip, int32_t frameIndex) {
  (void)animator;
  if (frameEvents++ < 3)
    PrintLog("SpriteParade: frame event of clip %s at frame %d\n", RuntimeApi::StringToUTF8(clip->name).c_str(),
             frameIndex);
}

void SpriteParade::OnClipCompleted(Pliv::PlivSpriteAnimator* animator, Pliv::PlivClip* clip) {
  (void)animator;
  PrintLog("SpriteParade: clip %s completed\n", RuntimeApi::StringToUTF8(clip->name).c_str());
}

}  // namespace Battle
