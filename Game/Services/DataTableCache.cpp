#include "Game/Services/DataTableCache.h"

#include <string>

#include "Game/Content/GameContent.h"
#include "Game/Flow/GameHelpers.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/PlayerPrefs.h"
#include "Managed/Engine/Resources.h"
#include "Managed/Engine/TextAsset.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace Game {
namespace VE = VeltoEngine;

namespace {
// A sheet format with its one "{}" replaced by the text.
std::string FillTableFormat(const char* format, const std::string& text) {
  std::string out(format);
  const size_t at = out.find("{}");
  if (at != std::string::npos) out.replace(at, 2, text);
  return out;
}

ManagedString* EmptyTableText() { return MakeManagedString(""); }
}  // namespace

void DataTableCache::Ctor() {
  const auto& order = game_content::tables::kCacheOrder;
  tableNames = ManagedArrayOf<ManagedString*>::New(order.size());
  for (size_t i = 0; i < order.size(); ++i) tableNames->Data()[i] = MakeManagedString(order[i]);
}

ManagedString* DataTableCache::KeyOf(ManagedString* tableName) {
  return MakeManagedString(FillTableFormat(game_content::preferences::kTableText, RuntimeApi::StringToUTF8(tableName)).c_str());
}

ManagedString* DataTableCache::ResourcePathOf(ManagedString* tableName) {
  const std::string path = std::string(game_content::resource_folders::kTables) + RuntimeApi::StringToUTF8(tableName);
  return MakeManagedString(path.c_str());
}

bool DataTableCache::IsKnownTable(ManagedString* tableName) {
  if (!tableName) return false;
  for (size_t i = 0; i < tableNames->GetLength(); ++i)
    if (ManagedStrings::Equals(tableNames->Data()[i], tableName)) return true;
  return false;
}

void DataTableCache::Init() {
  for (size_t i = 0; i < tableNames->GetLength(); ++i) {
    ManagedString* name = tableNames->Data()[i];
    ManagedString* key = KeyOf(name);
    if (VE::PlayerPrefs::HasKey(key)) continue;
    auto* shipped = VE::Resources::LoadGeneric<VE::TextAsset>(ResourcePathOf(name));
    ManagedString* text = VE::Object::ImplicitToBool(shipped) ? shipped->get_text() : nullptr;
    VE::PlayerPrefs::SetString(key, text ? text : EmptyTableText());
  }
}

ManagedString* DataTableCache::Get(ManagedString* tableName) {
  if (!IsKnownTable(tableName)) {
    VE::Debug::LogWarning(ManagedStrings::Concat(MakeManagedString(game_content::tables::kWarningUnknown),
                                                 tableName ? tableName : EmptyTableText()));
    return EmptyTableText();
  }
  return VE::PlayerPrefs::GetStringOrEmpty(KeyOf(tableName));
}

ManagedString* DataTableCache::BuildDigestList() {
  std::string list;
  for (size_t i = 0; i < tableNames->GetLength(); ++i) {
    ManagedString* name = tableNames->Data()[i];
    ManagedString* text = VE::PlayerPrefs::GetStringOrEmpty(KeyOf(name));
    list += RuntimeApi::StringToUTF8(name);
    list += game_content::table_digests::kNameSeparator;
    list += RuntimeApi::StringToUTF8(GameHelpers::Md5HexOfText(text));
    list += game_content::table_digests::kEntrySeparator;
  }
  if (!list.empty()) list.pop_back();
  return MakeManagedString(list.c_str());
}

void DataTableCache::ApplyServerUpdate(System::Collections::Generic::Dictionary<ManagedString*, ManagedObject*>* tables) {
  if (!tables) return;
  ManagedString* badName = nullptr;
  tables->ForEach([&](ManagedString* name, ManagedObject* value) {
    if (!badName && IsKnownTable(name) && !ManagedCast<ManagedString>(value)) badName = name;
  });
  if (badName) {
    VE::Debug::LogError(MakeManagedString(
        FillTableFormat(game_content::texts::kTableProtocolError, RuntimeApi::StringToUTF8(badName)).c_str()));
    return;
  }
  tables->ForEach([&](ManagedString* name, ManagedObject* value) {
    if (!IsKnownTable(name)) {
      VE::Debug::LogWarning(ManagedStrings::Concat(MakeManagedString(game_content::tables::kWarningUnknown),
                                                   name ? name : EmptyTableText()));
      return;
    }
    VE::PlayerPrefs::SetString(KeyOf(name), static_cast<ManagedString*>(value));
    if (TableUpdatedHandler* listener = tableUpdated) listener->Invoke(name);
  });
}
}  // namespace Game
