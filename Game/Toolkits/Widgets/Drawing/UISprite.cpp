#include "Game/Toolkits/Widgets/Drawing/UISprite.h"

#include "Platform/ManagedRuntime/Corlib/String.h"

namespace Tarq {
namespace VE = VeltoEngine;
namespace {
bool IsEmptyName(ManagedString* name) { return !name || name->GetLength() == 0; }
}  // namespace

void UISprite::SetAtlas(UIAtlas* value) {
  if (VE::Object::OperatorEqual(atlas, value)) return;
  atlas = value;
  spriteResolved = false;
  sprite = nullptr;
  if (IsEmptyName(spriteName) && VE::Present(value)) {
    System::Collections::Generic::List<UISpriteEntry*>* list = value->GetSpriteList();
    if (list && list->get_Count() > 0) {
      SetAtlasSprite(list->get_Item(0));
      if (sprite) spriteName = sprite->name;
    }
  }
  if (!IsEmptyName(spriteName)) {
    ManagedString* name = spriteName;
    spriteName = MakeManagedString("");
    SetSpriteName(name);
    MarkAsChanged();
  }
}

void UISprite::SetSpriteName(ManagedString* value) {
  if (IsEmptyName(value)) {
    if (IsEmptyName(spriteName)) return;
    spriteName = MakeManagedString("");
  } else if (!ManagedStrings::Equals(spriteName, value)) {
    spriteName = value;
  } else {
    return;
  }
  sprite = nullptr;
  spriteResolved = false;
  changed = true;
}

UISpriteEntry* UISprite::GetAtlasSprite() {
  if (!spriteResolved) sprite = nullptr;
  else if (sprite) return sprite;
  if (!VE::Present(atlas)) return sprite;
  if (!IsEmptyName(spriteName)) {
    UISpriteEntry* found = atlas->GetSprite(spriteName);
    if (!found) return nullptr;
    SetAtlasSprite(found);
  }
  if (!sprite) {
    System::Collections::Generic::List<UISpriteEntry*>* list = atlas->GetSpriteList();
    if (list && list->get_Count() > 0) {
      UISpriteEntry* first = list->get_Item(0);
      if (!first) return nullptr;
      SetAtlasSprite(first);
      spriteName = first->name;
    }
  }
  return sprite;
}

void UISprite::SetAtlasSprite(UISpriteEntry* entry) {
  changed = true;
  spriteResolved = true;
  if (entry) {
    sprite = entry;
    spriteName = entry->name;
  } else {
    spriteName = sprite ? sprite->name : MakeManagedString("");
    sprite = nullptr;
  }
}

}  // namespace Tarq
