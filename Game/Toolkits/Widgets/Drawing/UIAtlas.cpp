#include "Game/Toolkits/Widgets/Drawing/UIAtlas.h"

#include "Platform/ManagedRuntime/Corlib/String.h"

namespace Tarq {
namespace VE = VeltoEngine;

UIAtlas* UIAtlas::FollowReplacement() {
  UIAtlas* atlas = this;
  // A chain that loops back ends where it would repeat.
  for (int32_t guard = 0; VE::Present(atlas->replacement) && atlas->replacement != this && guard < 64; ++guard) atlas = atlas->replacement;
  return atlas;
}

UISpriteEntry* UIAtlas::GetSprite(ManagedString* name) {
  if (!name || name->GetLength() == 0) return nullptr;
  System::Collections::Generic::List<UISpriteEntry*>* list = FollowReplacement()->sprites;
  if (!list) return nullptr;
  const int32_t count = list->get_Count();
  for (int32_t i = 0; i < count; ++i) {
    UISpriteEntry* entry = list->get_Item(i);
    if (entry && entry->name && ManagedStrings::Equals(entry->name, name)) return entry;
  }
  return nullptr;
}

}  // namespace Tarq
