#include "tools/PlayerData/Scripts/SpriteParade.h"

#include <string>

#include "Managed/Engine/Camera.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/Resources.h"
#include "Managed/Engine/Transform.h"
#include "Runtime/Core/Logging/Log.h"

namespace Battle {
namespace VE = VeltoEngine;
namespace {
// The packed shapes' names, in the atlas's order.
constexpr const char* kShapes[] = {"disc", "square", "diamond", "ring", "bar", "cross", "dot", "frame"};

Pliv::PlivClip* NewClip(Pliv::PlivSpriteCollectionData* collection, const char* name, Pliv::ClipPlayback mode,
                        std::initializer_list<int32_t> sprites) {
  auto* clip = RuntimeApi::New<Pliv::PlivClip>();
  clip->Ctor();
  clip->name = MakeManagedString(name);
  clip->playback = mode;
  clip->frameRate = 10.0f;
  clip->loopFrom = 2;
  clip->frames = ManagedArrayOf<Pliv::PlivClipFrame*>::New(int32_t(sprites.size()));
  int32_t i = 0;
  for (int32_t sprite : sprites) {
    auto* frame = RuntimeApi::New<Pliv::PlivClipFrame>();
    frame->Ctor();
    frame->collection = collection;
    frame->spriteIndex = sprite;
    frame->raisesEvent = i == 1;
    (*clip->frames)[size_t(i++)] = frame;
  }
  return clip;
}

VE::GameObject* NewSpriteObject(const char* name, VE::Vector3 position) {
  auto* object = RuntimeApi::New<VE::GameObject>();
  object->Ctor(MakeManagedString(name));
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
  animators->Ctor();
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

  Pliv::PlivSpriteCollectionData* collection = Pliv::PlivSpriteCollectionData::CreateFromPackerText(
      Pliv::PlivCollectionSize::PixelsPerWorldUnit(100.0f), text->get_text(), atlas);
  collection->displayName = MakeManagedString(kAtlasName);

  // One animated sprite per playback mode along the top row.
  const struct {
    const char* name;
    Pliv::ClipPlayback mode;
  } modes[] = {{"repeat", Pliv::ClipPlayback::Repeat},         {"loop", Pliv::ClipPlayback::RepeatFromLoopStart},
               {"once", Pliv::ClipPlayback::OneShot},          {"pingpong", Pliv::ClipPlayback::BackAndForth},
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
  Pliv::PlivSprite* sprite = Pliv::PlivSprite::AddSpriteToByName(ghost, collection, MakeManagedString("ring"));
  sprite->SetColor(VE::Color{1, 1, 1, 0.5f});
  sprite->FitScaleToPixels();
}

void SpriteParade::Update() {
  if (!animators) return;
  for (int32_t i = 0; i < animators->get_Count(); ++i) animators->get_Item(i)->Advance(kStep);
}

void SpriteParade::OnFrameEvent(Pliv::PlivSpriteAnimator* animator, Pliv::PlivClip* clip, int32_t frameIndex) {
  (void)animator;
  if (frameEvents++ < 3)
    PrintLog("SpriteParade: frame event of clip %s at frame %d\n", RuntimeApi::StringToUTF8(clip->name).c_str(), frameIndex);
}

void SpriteParade::OnClipCompleted(Pliv::PlivSpriteAnimator* animator, Pliv::PlivClip* clip) {
  (void)animator;
  PrintLog("SpriteParade: clip %s completed\n", RuntimeApi::StringToUTF8(clip->name).c_str());
}

}  // namespace Battle
