#include "Game/Services/DataTableCache.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Game/Content/GameContent.h"
#include "Game/Flow/GameHelpers.h"
#include "Game/Flow/RepeatedFaults.h"
#include "Game/Flow/TextTable.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/PlayerPrefs.h"
#include "Managed/Engine/Resources.h"
#include "Managed/Engine/TextAsset.h"
#include "Platform/ManagedRuntime/Corlib/String.h"
#include "Platform/ManagedRuntime/ManagedException.h"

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

// The keys a table must hold for the game to run (a unit catalogue without its main units
// cannot start a battle), by table name.
struct RequiredKeys {
  const char* table;
  const char* keyColumn;
  std::span<const int32_t> keys;
};
constexpr RequiredKeys kRequiredKeys[] = {
    {game_content::tables::kUnits, game_content::tables::kUnitsKey, game_content::tables::kUnitsRequired}};

// The tables' readers by table name, filled while the program starts (before any managed code
// runs): plain function pointers, nothing the collector must see.
struct TableReader {
  std::string table;
  DataTableCache::RecordClassOf recordClass;
  DataTableCache::RecordCheck check;
};
std::vector<TableReader>& TableReaders() {
  static std::vector<TableReader> readers;
  return readers;
}

std::vector<std::string_view> SplitCells(std::string_view line) {
  std::vector<std::string_view> cells;
  for (size_t from = 0;;) {
    const size_t comma = line.find(',', from);
    cells.push_back(line.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from));
    if (comma == std::string_view::npos) return cells;
    from = comma + 1;
  }
}
}  // namespace

std::string DataTableCache::TableDamage(const std::string& tableName, const std::string& text, bool requiredKeys) {
  std::vector<std::string_view> lines;
  std::string_view rest(text);
  if (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);
  for (size_t from = 0; from <= rest.size();) {
    size_t end = rest.find('\n', from);
    if (end == std::string_view::npos) end = rest.size();
    std::string_view line = rest.substr(from, end - from);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    from = end + 1;
  }
  // The line feed that ends the last record leaves an empty last line, which holds no record.
  if (lines.size() > 1 && lines.back().empty()) lines.pop_back();
  if (lines.empty() || lines[0].empty()) return "no header line";
  const std::vector<std::string_view> header = SplitCells(lines[0]);
  std::vector<std::vector<std::string_view>> rows;
  for (size_t i = 1; i < lines.size(); ++i) {
    rows.push_back(SplitCells(lines[i]));
    if (rows.back().size() < header.size())
      return "line " + std::to_string(i + 1) + " has " + std::to_string(rows.back().size()) + " of " +
             std::to_string(header.size()) + " cells";
  }
  for (const RequiredKeys& required : kRequiredKeys) {
    if (!requiredKeys || tableName != required.table) continue;
    size_t column = 0;
    while (column < header.size() && header[column] != required.keyColumn) ++column;
    if (column == header.size()) return std::string("no column ") + required.keyColumn;
    for (const int32_t key : required.keys) {
      const std::string wanted = std::to_string(key);
      bool found = false;
      for (const auto& row : rows) found = found || row[column] == wanted;
      if (!found) return std::string("no row of ") + required.keyColumn + " " + wanted;
    }
  }
  return {};
}

bool DataTableCache::SetTableReader(const char* tableName, RecordClassOf recordClass, RecordCheck check) {
  for (const TableReader& reader : TableReaders())
    if (reader.table == tableName) return false;
  TableReaders().push_back({tableName, recordClass, check});
  return true;
}

std::string DataTableCache::TableUnusable(const std::string& tableName, ManagedString* text, bool requiredKeys) {
  ManagedString* checked = text ? text : EmptyTableText();
  std::string damage = TableDamage(tableName, RuntimeApi::StringToUTF8(checked), requiredKeys);
  if (!damage.empty()) return damage;
  for (const TableReader& reader : TableReaders()) {
    if (reader.table != tableName) continue;
    // The very reader the game reads the table with, into the same class. The line feed that
    // ends the last record is left out: the empty place after it, which the reader warns about
    // when the game reads the table, changes nothing here.
    const size_t length = RuntimeApi::GetStringLength(checked);
    const bool lineFeedEnds = length > 0 && ManagedStrings::View(checked).back() == u'\n';
    ManagedTypeObject* recordType = RuntimeApi::GetTypeObject(reader.recordClass());
    // A header that does not name a column the reader fills (a damaged name) leaves that field
    // unset in every record: as damaged as a short line.
    if (ManagedString* missing = TextTable::MissingColumn(checked, recordType))
      return "no column " + RuntimeApi::StringToUTF8(missing);
    ManagedArray* records = nullptr;
    try {
      records = TextTable::ParseRecords(
          lineFeedEnds ? ManagedStrings::Substring(checked, 0, int32_t(length - 1)) : checked, recordType);
    } catch (const ManagedException& failure) {
      return failure.what();
    }
    if (reader.check) return reader.check(records);
  }
  return {};
}

void DataTableCache::Ctor() {
  const auto& order = game_content::tables::kCacheOrder;
  tableNames = ManagedArrayOf<ManagedString*>::New(order.size());
  for (size_t i = 0; i < order.size(); ++i) tableNames->Data()[i] = MakeManagedString(order[i]);
}

ManagedString* DataTableCache::KeyOf(ManagedString* tableName) {
  return MakeManagedString(
      FillTableFormat(game_content::preferences::kTableText, RuntimeApi::StringToUTF8(tableName)).c_str());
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
    auto* shipped = VE::Resources::LoadGeneric<VE::TextAsset>(ResourcePathOf(name));
    ManagedString* text = VE::Object::ImplicitToBool(shipped) ? shipped->get_text() : nullptr;
    if (VE::PlayerPrefs::HasKey(key)) {
      // A stored text the game cannot read (cut short, emptied, without what the game needs, a
      // cell its reader refuses) gives way to a shipped copy that it can: the digest list then
      // names the shipped text, so the server sends its own again.
      const std::string tableName = RuntimeApi::StringToUTF8(name);
      const std::string damage = TableUnusable(tableName, VE::PlayerPrefs::GetStringOrEmpty(key));
      if (damage.empty() || !text || !TableUnusable(tableName, text).empty()) continue;
      std::string line(game_content::tables::kWarningDamaged);
      for (const std::string* part : {&tableName, &damage}) line = FillTableFormat(line.c_str(), *part);
      VE::Debug::LogWarning(MakeManagedString(line.c_str()));
    }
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

void DataTableCache::ApplyServerUpdate(
    System::Collections::Generic::Dictionary<ManagedString*, ManagedObject*>* tables) {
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
  // A record of thousands of unknown names costs two lines: the first name and their count.
  int32_t unknown = 0;
  tables->ForEach([&](ManagedString* name, ManagedObject* value) {
    if (!IsKnownTable(name)) {
      if (RepeatedFaults::Note(unknown))
        VE::Debug::LogWarning(ManagedStrings::Concat(MakeManagedString(game_content::tables::kWarningUnknown),
                                                     name ? name : EmptyTableText()));
      return;
    }
    auto* text = static_cast<ManagedString*>(value);
    const std::string tableName = RuntimeApi::StringToUTF8(name);
    if (const std::string unusable = TableUnusable(tableName, text, false); !unusable.empty()) {
      std::string line(game_content::tables::kWarningRefused);
      for (const std::string* part : {&tableName, &unusable}) line = FillTableFormat(line.c_str(), *part);
      VE::Debug::LogWarning(MakeManagedString(line.c_str()));
      return;
    }
    VE::PlayerPrefs::SetString(KeyOf(name), text);
    if (TableUpdatedHandler* listener = tableUpdated) listener->Invoke(name);
  });
  RepeatedFaults::End(unknown, game_content::tables::kWarningUnknownCount);
}
}  // namespace Game
