/*
 * Keeps a list of named sprites over one material and lets one atlas stand in for another through
 * its replacement link. Lookups, listings and the material and pixel size setters work on the
 * atlas that ends the chain, while sorting, re-indexing and setting the link act on the atlas they
 * are called on. Old-format sprites are converted by Upgrade when an empty sprite list is asked
 * for. Name lookups use a name-to-position map that is rebuilt when its count differs from the
 * list's. A swapped material, a new pixel size or a new link ends in MarkChanged, which makes
 * sprites, fonts and labels drop and retake their references.
 */
#include "Game/Toolkits/Widgets/Drawing/UIAtlas.h"

#include <string>

#include "Game/Toolkits/Widgets/Core/TarqMath.h"
#include "Game/Toolkits/Widgets/Core/TarqTexts.h"
#include "Game/Toolkits/Widgets/Core/TarqTools.h"
#include "Game/Toolkits/Widgets/Drawing/UISprite.h"
#include "Game/Toolkits/Widgets/Text/UIFont.h"
#include "Game/Toolkits/Widgets/Text/UILabel.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/Random.h"
#include "Managed/Engine/Resources.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace Tarq {
namespace VE = VeltoEngine;
namespace {
using AtlasEntryList = System::Collections::Generic::List<UISpriteEntry*>;

bool StartsWithText(ManagedString* text, ManagedString* prefix) {
  // A null on either side never matches, while an empty prefix matches any text that is not null,
  // since comparing zero characters succeeds.
  if (!text || !prefix) return false;
  const std::u16string_view t = ManagedStrings::View(text), p = ManagedStrings::View(prefix);
  return t.size() >= p.size() && t.compare(0, p.size(), p) == 0;
}

bool ContainsText(ManagedString* text, ManagedString* part) { return ManagedStrings::IndexOf(text, part) >= 0; }

// Whether atlas appears among the first `steps` atlases of the chain from start.
bool SeenInChain(UIAtlas* start, UIAtlas* atlas, int32_t steps) {
  UIAtlas* a = start;
  // The walk has no null test, so the chain must really hold `steps` atlases; callers pass the
  // number they have already walked over.
  for (int32_t i = 0; i < steps; ++i) {
    if (a == atlas) return true;
    a = a->replacement;
  }
  return false;
}
}  // namespace

int32_t UIAtlas::CompareNames(ManagedString* a, ManagedString* b) {
  // Case only breaks ties: "icon" and "Icon" fold to equal, then the ordinal comparison puts
  // "Icon" first. Names that differ by case alone therefore still get a fixed order.
  const int32_t folded = ManagedStrings::CompareOrdinalIgnoreCase(a, b);
  return folded != 0 ? folded : ManagedStrings::CompareOrdinal(a, b);
}

System::Comparison<ManagedString*>* UIAtlas::NameComparison() {
  if (!textComparison) {
    textComparison = System::MakeCallableDelegate<System::Comparison<ManagedString*>>(
        [](ManagedString* a, ManagedString* b) { return CompareNames(a, b); });
  }
  return textComparison;
}

UIAtlas* UIAtlas::FollowReplacement() {
  // A chain that would loop (which SetReplacement refuses, but serialized data may hold) ends
  // at the last atlas before the first repeat.
  UIAtlas* atlas = this;
  // `steps` counts the atlases from this one up to `atlas`. With A -> B -> C -> B, the walk
  // reaches C at three steps, finds B among the first three and returns C.
  for (int32_t steps = 1; VE::Present(atlas->replacement); ++steps) {
    if (SeenInChain(this, atlas->replacement, steps)) break;
    atlas = atlas->replacement;
  }
  return atlas;
}

void UIAtlas::SetSpriteMaterial(VE::Material* value) {
  UIAtlas* a = FollowReplacement();
  // The premultiplied answer is worked out again for every material, the first one included
  // (a first material of a premultiplied shader draws premultiplied).
  if (!a->material) {
    a->pmaState = -1;
    a->material = value;
    return;
  }
  // Users are told twice, once while the old material is still in place and once after the new one
  // is set.
  a->MarkChanged();
  a->pmaState = -1;
  a->material = value;
  a->MarkChanged();
}

bool UIAtlas::IsPremultipliedAlpha() {
  UIAtlas* a = FollowReplacement();
  // pmaState holds -1 for not yet known, 0 for no and 1 for yes, so the shader name is searched
  // once per material.
  if (a->pmaState != -1) return a->pmaState == 1;
  bool premultiplied = false;
  if (VE::Present(a->material)) {
    VE::Shader* shader = a->material->get_shader();
    premultiplied = VE::Present(shader) &&
                    RuntimeApi::StringToUTF8(shader->get_name()).find(Texts::kPremultipliedMarker) != std::string::npos;
  }
  a->pmaState = premultiplied ? 1 : 0;
  return premultiplied;
}

AtlasEntryList* UIAtlas::GetSpriteList() {
  UIAtlas* a = FollowReplacement();
  // Upgrade fills this same list object, so the pointer returned below already shows the converted
  // entries.
  if (a->sprites->get_Count() == 0) a->Upgrade();
  return a->sprites;
}

VE::Texture* UIAtlas::GetTexture() {
  UIAtlas* a = FollowReplacement();
  return VE::Present(a->material) ? a->material->GetMainTexture() : nullptr;
}

void UIAtlas::SetPixelSize(float value) {
  UIAtlas* a = FollowReplacement();
  // The comparison uses the clamped value: asking for 10 gives 4, and asking for 10 again changes
  // nothing and notifies nobody.
  const float v = VE::Mathf::Clamp(value, 0.25f, 4.0f);
  if (a->pixelSize == v) return;
  a->pixelSize = v;
  a->MarkChanged();
}

void UIAtlas::SetReplacement(UIAtlas* value) {
  // An atlas that is told to replace itself is treated as having no replacement.
  UIAtlas* rep = value == this ? nullptr : value;
  if (VE::Object::OperatorEqual(rep, replacement)) return;
  // A direct back link is cut before the loop test, so turning B -> A into A -> B succeeds instead
  // of being refused as a cycle.
  if (VE::Present(rep) && rep->replacement == this) rep->SetReplacement(nullptr);
  // A longer loop back to this atlas would make every lookup on the chain circle.
  if (VE::Present(rep) && rep->References(this)) {
    VE::Debug::LogError(MakeManagedString(Texts::kAtlasReplacementCycle));
    return;
  }
  // This must run before the link changes, because MarkChanged walks the current chain and would
  // no longer reach the users of the old replacement afterwards.
  if (VE::Present(replacement)) MarkChanged();
  replacement = rep;
  // With a replacement in place, material reads go to the end of the chain, so this atlas lets go
  // of its own material.
  if (VE::Present(rep)) material = nullptr;
  MarkChanged();
}

UISpriteEntry* UIAtlas::GetSprite(ManagedString* name) {
  UIAtlas* a = FollowReplacement();
  if (TarqTools::IsEmptyText(name)) return nullptr;
  AtlasEntryList* list = a->sprites;
  if (list->get_Count() == 0) a->Upgrade();
  const int32_t count = list->get_Count();
  if (count == 0) return nullptr;
  // Differing counts show that the map is out of step with the list. Entries that were added or
  // removed directly are picked up here without a call to MarkSpriteListAsChanged.
  if (a->spriteIndices->get_Count() != count) a->MarkSpriteListAsChanged();
  int32_t index = 0;
  if (a->spriteIndices->TryGetValue(name, index)) {
    if (index >= 0 && index < count) return list->get_Item(index);
    // A stored position outside the list is stale, so the map is rebuilt and the name is tried
    // once more.
    a->MarkSpriteListAsChanged();
    return a->spriteIndices->TryGetValue(name, index) ? list->get_Item(index) : nullptr;
  }
  // The map can miss a name while the counts agree, for instance after an entry was renamed in
  // place. The scan finds such an entry and refreshes the map for later lookups.
  for (int32_t i = 0; i < count; ++i) {
    UISpriteEntry* entry = list->get_Item(i);
    if (entry && !TarqTools::IsEmptyText(entry->name) && ManagedStrings::Equals(entry->name, name)) {
      a->MarkSpriteListAsChanged();
      return entry;
    }
  }
  return nullptr;
}

void UIAtlas::MarkSpriteListAsChanged() {
  spriteIndices->Clear();
  const int32_t count = sprites->get_Count();
  // When entries share a name, the later position overwrites the earlier one, so a lookup through
  // the map gives the last of them.
  for (int32_t i = 0; i < count; ++i) {
    UISpriteEntry* entry = sprites->get_Item(i);
    // Missing entries and names are passed over (the index cannot key them).
    if (entry && entry->name) spriteIndices->set_Item(entry->name, i);
  }
}

void UIAtlas::SortAlphabetically() {
  if (!nameComparison) {
    // Missing entries take part in the sort under a null name. The delegate is built once and then
    // kept.
    nameComparison = System::MakeCallableDelegate<System::Comparison<UISpriteEntry*>>(
        [](UISpriteEntry* a, UISpriteEntry* b) { return CompareNames(a ? a->name : nullptr, b ? b->name : nullptr); });
  }
  sprites->Sort(nameComparison);
}

TarqList<ManagedString*>* UIAtlas::GetListOfAllSprites() {
  UIAtlas* a = FollowReplacement();
  AtlasEntryList* list = a->GetSpriteList();
  auto* names = RuntimeApi::New<TarqList<ManagedString*>>();
  const int32_t count = list->get_Count();
  for (int32_t i = 0; i < count; ++i) {
    UISpriteEntry* entry = list->get_Item(i);
    if (entry && !TarqTools::IsEmptyText(entry->name)) names->Add(entry->name);
  }
  return names;
}

TarqList<ManagedString*>* UIAtlas::GetListOfSprites(ManagedString* match) {
  UIAtlas* a = FollowReplacement();
  if (TarqTools::IsEmptyText(match)) return a->GetListOfAllSprites();
  AtlasEntryList* list = a->GetSpriteList();
  auto* names = RuntimeApi::New<TarqList<ManagedString*>>();
  const int32_t count = list->get_Count();
  for (int32_t i = 0; i < count; ++i) {
    UISpriteEntry* entry = list->get_Item(i);
    // A name equal to the search text apart from case is returned alone, so typing a full name
    // does not also list longer names that contain it.
    if (entry && !TarqTools::IsEmptyText(entry->name) && ManagedStrings::EqualsIgnoreCase(entry->name, match)) {
      names->Add(entry->name);
      return names;
    }
  }
  // Keywords and names are lower-cased alike, independently of the current culture.
  static constexpr char16_t kSpace[] = u" ";
  ManagedArrayOf<char16_t>* separators = ManagedArrayOf<char16_t>::New(1);
  (*separators)[0] = kSpace[0];
  ManagedArrayOf<ManagedString*>* keywords =
      ManagedStrings::Split(match, separators, INT32_MAX, System::StringSplitOptions::RemoveEmptyEntries);
  for (size_t k = 0; k < size_t(keywords->Length()); ++k)
    (*keywords)[k] = ManagedStrings::ToLowerInvariant((*keywords)[k]);
  for (int32_t i = 0; i < count; ++i) {
    UISpriteEntry* entry = list->get_Item(i);
    if (!entry || TarqTools::IsEmptyText(entry->name)) continue;
    ManagedString* lower = ManagedStrings::ToLowerInvariant(entry->name);
    bool all = true;
    // Every keyword must occur somewhere in the name, in any order: "btn blue" finds
    // "Blue_Btn_Small" but not "Blue_Frame". If the split yields no keywords, `all` stays true and
    // each named sprite is listed.
    for (size_t k = 0; k < size_t(keywords->Length()) && all; ++k) all = ContainsText(lower, (*keywords)[k]);
    if (all) names->Add(entry->name);
  }
  return names;
}

ManagedString* UIAtlas::GetRandomSprite(ManagedString* startsWith) {
  // A full sprite name is its own answer; only other texts are treated as a prefix to draw from.
  if (GetSprite(startsWith)) return startsWith;
  AtlasEntryList* list = GetSpriteList();
  auto* found = RuntimeApi::New<TarqList<ManagedString*>>();
  const int32_t count = list->get_Count();
  for (int32_t i = 0; i < count; ++i) {
    UISpriteEntry* entry = list->get_Item(i);
    if (entry && StartsWithText(entry->name, startsWith)) found->Add(entry->name);
  }
  // With no candidate the result is null, and the random range is never asked for an empty span.
  if (found->size == 0) return nullptr;
  return (*found->buffer)[size_t(VE::Random::RangeInt(0, found->size))];
}

bool UIAtlas::References(UIAtlas* atlas) {
  if (!VE::Present(atlas)) return false;
  // Walked without recursion, and ending where a loaded chain would repeat.
  UIAtlas* a = this;
  for (int32_t steps = 1; VE::Present(a); ++steps) {
    // The first atlas tested is this one, so an atlas counts as referencing itself. SetReplacement
    // relies on the walk to find longer loops before it stores a link.
    if (a == atlas) return true;
    if (!VE::Present(a->replacement) || SeenInChain(this, a->replacement, steps)) return false;
    a = a->replacement;
  }
  return false;
}

bool UIAtlas::CheckIfRelated(UIAtlas* a, UIAtlas* b) {
  if (!VE::Present(a) || !VE::Present(b)) return false;
  // The link is tested both ways, so a user holding either end of a replacement chain counts as
  // related.
  return a == b || a->References(b) || b->References(a);
}

void UIAtlas::MarkChanged() {
  // The replacement's users reload first, the end of the chain before its start (as if each
  // atlas ran its replacement's notification before its own), walked without recursion.
  int32_t length = 1;
  for (UIAtlas* a = this; VE::Present(a->replacement) && !SeenInChain(this, a->replacement, length); a = a->replacement)
    ++length;
  // For A -> B -> C the length is 3 and the order is C, B, A. Each round walks again from this
  // atlas, as the links run one way only.
  for (int32_t k = length - 1; k >= 0; --k) {
    UIAtlas* a = this;
    for (int32_t i = 0; i < k; ++i) a = a->replacement;
    a->NotifyUsers();
  }
}

void UIAtlas::NotifyUsers() {
  ManagedArrayOf<UISprite*>* list = TarqTools::FindAllOfType<UISprite*>();
  if (!list) return;
  for (size_t i = 0; i < size_t(list->Length()); ++i) {
    UISprite* sprite = (*list)[i];
    if (!VE::Present(sprite) || !CheckIfRelated(this, sprite->GetAtlas())) continue;
    // The atlas is remembered before it is detached, because the getter could not give it back
    // afterwards. Passing null first gives the setter a real change of value both times.
    UIAtlas* atlas = sprite->GetAtlas();
    sprite->SetAtlas(nullptr);
    sprite->SetAtlas(atlas);
  }
  // Fonts whose glyphs live in the atlas, loaded assets included, active or not.
  if (ManagedArrayOf<VE::Object*>* fonts = VE::Resources::FindObjectsOfTypeAll(VE::Object::TypeObjectOf<UIFont>())) {
    for (int32_t i = 0; i < fonts->Length(); ++i) {
      UIFont* font = ManagedCast<UIFont>((*fonts)[size_t(i)]);
      if (!VE::Present(font) || !CheckIfRelated(this, font->get_atlas())) continue;
      UIAtlas* atlas = font->get_atlas();
      font->set_atlas(nullptr);
      font->set_atlas(atlas);
    }
  }
  // Active labels printing in such a font.
  if (ManagedArrayOf<UILabel*>* labels = TarqTools::FindAllOfType<UILabel*>()) {
    for (int32_t i = 0; i < labels->Length(); ++i) {
      UILabel* label = (*labels)[size_t(i)];
      if (!VE::Present(label)) continue;
      // Labels hold the atlas only through their font, so it is the font that is taken away and
      // given back.
      UIFont* font = label->get_bitmapFont();
      if (!VE::Present(font) || !CheckIfRelated(this, font->get_atlas())) continue;
      label->set_bitmapFont(nullptr);
      label->set_bitmapFont(font);
    }
  }
}

bool UIAtlas::Upgrade() {
  UIAtlas* a = FollowReplacement();
  if (a->sprites->get_Count() > 0) return false;
  // Without a material and its texture there are no dimensions to convert with. The old entries
  // then stay untouched, and a later call can still convert them.
  if (a->legacySprites->get_Count() == 0 || !VE::Present(a->material)) return false;
  VE::Texture* tex = a->material->GetMainTexture();
  if (!VE::Present(tex)) return false;
  const int32_t w = tex->get_width(), h = tex->get_height();
  const int32_t count = a->legacySprites->get_Count();
  for (int32_t i = 0; i < count; ++i) {
    LegacySprite* g = a->legacySprites->get_Item(i);
    if (!g) continue;
    VE::Rect outer = g->outer, inner = g->inner;
    // Texture coordinates become pixels first, so that the arithmetic below works in one unit.
    if (a->coordinates == Coordinates::TexCoords) {
      outer = TarqMath::TexCoordsToPixels(outer, w, h, true);
      inner = TarqMath::TexCoordsToPixels(inner, w, h, true);
    }
    auto* entry = RuntimeApi::New<UISpriteEntry>();
    entry->name = g->name;
    entry->x = VE::Mathf::RoundToInt(outer.x);
    entry->y = VE::Mathf::RoundToInt(outer.y);
    entry->width = VE::Mathf::RoundToInt(outer.width);
    entry->height = VE::Mathf::RoundToInt(outer.height);
    // Old padding is a fraction of the sprite's size: 0.1 on a sprite 100 wide becomes a margin of
    // 10.
    entry->marginLeft = VE::Mathf::RoundToInt(g->paddingLeft * outer.width);
    entry->marginRight = VE::Mathf::RoundToInt(g->paddingRight * outer.width);
    entry->marginTop = VE::Mathf::RoundToInt(g->paddingTop * outer.height);
    entry->marginBottom = VE::Mathf::RoundToInt(g->paddingBottom * outer.height);
    // Borders are the gaps between the two rectangles. An outer span from 10 to 110 with an inner
    // span from 14 to 104 gives a left border of 4 and a right border of 6.
    entry->borderLeft = VE::Mathf::RoundToInt(inner.x - outer.x);
    entry->borderRight = VE::Mathf::RoundToInt(outer.MaxXEdge() - inner.MaxXEdge());
    entry->borderTop = VE::Mathf::RoundToInt(inner.y - outer.y);
    entry->borderBottom = VE::Mathf::RoundToInt(outer.MaxYEdge() - inner.MaxYEdge());
    a->sprites->Add(entry);
  }
  // The old entries are dropped once converted, so the same sprites cannot be added a second time.
  a->legacySprites->Clear();
  return true;
}

}  // namespace Tarq
