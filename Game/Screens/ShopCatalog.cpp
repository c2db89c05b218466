/*
 * Loads the shop table from a text resource into one static array and answers lookups by id,
 * category and record kind. Lookups go through GetRecords, which loads on first use and falls back
 * to an empty array, so callers loop without a null check. Single slots of the array may still be
 * null, hence the test in each loop.
 */
#include "Game/Screens/ShopCatalog.h"

#include <string>

#include "Game/Content/GameContent.h"
#include "Game/Flow/TextTable.h"
#include "Game/Online/PlayerData.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/Resources.h"
#include "Managed/Engine/TextAsset.h"
#include "Platform/ManagedRuntime/Corlib/String.h"
#include "Platform/ManagedRuntime/ManagedException.h"

namespace Game {
namespace VE = VeltoEngine;

namespace {
bool KindIs(ShopRecord* record, const char* kind) {
  // A null record or one without a kind matches nothing; the comparison is exact, case included.
  return record && record->kind && RuntimeApi::StringToUTF8(record->kind) == kind;
}
}  // namespace

ShopRecord* ShopCatalog::FindShopRecordById(int32_t id) {
  ManagedArrayOf<ShopRecord*>* records = GetRecords();
  for (size_t i = 0; i < records->GetLength(); ++i)
    if (ShopRecord* r = records->Data()[i]; r && r->id == id) return r;
  return nullptr;
}

// Builds a new list on each call, in table order; without a match it is empty, not null.
System::Collections::Generic::List<ShopRecord*>* ShopCatalog::GetItemsOfCategory(int32_t category) {
  auto* list = RuntimeApi::New<System::Collections::Generic::List<ShopRecord*>>();
  ManagedArrayOf<ShopRecord*>* records = GetRecords();
  for (size_t i = 0; i < records->GetLength(); ++i)
    if (ShopRecord* r = records->Data()[i]; r && r->category == category) list->Add(r);
  return list;
}

ManagedArrayOf<ShopRecord*>* ShopCatalog::GetRecords() {
  if (!s_Records) {
    const std::string path = std::string(game_content::resource_folders::kTables) + game_content::tables::kShop;
    auto* shipped = VE::Resources::LoadGeneric<VE::TextAsset>(MakeManagedString(path));
    LoadText(VE::Object::ImplicitToBool(shipped) ? shipped->get_text() : nullptr);
    // A missing or unreadable table leaves s_Records null. The empty array stored here makes later
    // calls see an empty shop instead of loading and logging again.
    if (!s_Records) s_Records = ManagedArrayOf<ShopRecord*>::New(0);
  }
  return s_Records;
}

void ShopCatalog::LoadText(ManagedString* text) {
  if (!text) return;
  // The table's closing line feeds are no records.
  int32_t length = text->GetLength();
  while (length > 0 && (text->GetChars()[length - 1] == u'\n' || text->GetChars()[length - 1] == u'\r')) --length;
  try {
    // Assigned only when parsing succeeds; a throw leaves s_Records as it was.
    s_Records = TextTable::ParseTextTable<ShopRecord*>(ManagedStrings::Substring(text, 0, length));
  } catch (const ManagedException& failure) {
    VE::Debug::LogError(
        MakeManagedString(std::string("ShopCatalog: the shop table could not be read: ") + failure.what()));
  }
}

bool ShopCatalog::IsUnitItem(ShopRecord* record) {
  return KindIs(record, game_content::texts::kShopKindUnit) || KindIs(record, game_content::texts::kShopKindUnitAlt);
}

bool ShopCatalog::IsFriendSlotsItem(ShopRecord* record) {
  return KindIs(record, game_content::texts::kShopKindFriendSlots);
}

// True as soon as one offer's gemPrice is within the player's gems, and false when there are no
// offers.
bool ShopCatalog::CanPayAnExchangeOffer() {
  auto* offers = GetItemsOfCategory(kExchangeCategory);
  for (int32_t i = 0; i < offers->get_Count(); ++i)
    if (PlayerData::GetInstance()->CanPay(offers->get_Item(i)->gemPrice, Currency::Gems)) return true;
  return false;
}

}  // namespace Game
