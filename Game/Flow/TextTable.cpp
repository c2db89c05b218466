#include "Game/Flow/TextTable.h"

#include <string>
#include <vector>

#include "Game/Flow/TextNumbers.h"
#include "Game/Content/GameContent.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace Game {
namespace {
std::vector<std::u16string_view> SplitAt(std::u16string_view text, char16_t separator) {
  std::vector<std::u16string_view> parts;
  size_t start = 0;
  for (;;) {
    size_t at = text.find(separator, start);
    if (at == std::u16string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}
std::u16string_view WithoutCarriageReturn(std::u16string_view cell) {
  return !cell.empty() && cell.back() == u'\r' ? cell.substr(0, cell.size() - 1) : cell;
}
}  // namespace

ManagedArray* TextTable::ParseRecords(ManagedString* text, ManagedTypeObject* recordType) {
  if (!text) RuntimeApi::RaiseArgumentNullException("text");
  if (!recordType) RuntimeApi::RaiseArgumentNullException("recordType");
  ManagedClass* recordClass = RuntimeApi::TypeObjectGetClass(recordType);
  std::u16string_view all = ManagedStrings::View(text);
  if (!all.empty() && all.front() == u'\uFEFF') all.remove_prefix(1);  // a UTF-8 byte-order mark
  std::vector<std::u16string_view> lines = SplitAt(all, u'\n');
  std::vector<std::u16string_view> names = SplitAt(lines[0], u',');
  names.back() = WithoutCarriageReturn(names.back());

  // Each column's public instance field, or none (such columns are ignored).
  std::vector<System::Reflection::FieldInfo*> fields;
  std::vector<ManagedClass*> fieldClasses;
  for (std::u16string_view name : names) {
    System::Reflection::FieldInfo* field = recordType->GetField(ManagedTextOf(name));
    if (field && (!field->get_IsPublic() || field->get_IsStatic())) field = nullptr;
    fields.push_back(field);
    fieldClasses.push_back(field ? RuntimeApi::TypeObjectGetClass(field->get_FieldType()) : nullptr);
  }

  ManagedArray* records = RuntimeApi::NewArrayOfElementClass(recordClass, int32_t(lines.size() - 1));
  auto* slots = static_cast<ManagedObject**>(records->GetData());
  for (size_t i = 1; i < lines.size(); ++i) {
    std::vector<std::u16string_view> cells = SplitAt(lines[i], u',');
    if (cells.size() < names.size()) {
      VeltoEngine::Debug::LogWarning(ManagedStrings::Concat(text, MakeManagedString(game_content::texts::kTableWarningSuffix)));
      continue;
    }
    cells.back() = WithoutCarriageReturn(cells.back());
    ManagedObject* record = RuntimeApi::NewObject(recordClass);
    if (ManagedObject* failure = RuntimeApi::InitObjectCatching(record)) RuntimeApi::RaiseException(failure);
    for (size_t j = 0; j < names.size(); ++j) {
      if (!fields[j]) continue;
      ManagedObject* value = nullptr;
      if (fieldClasses[j] == ClassOf<int32_t>()) {
        int32_t v = 0;
        if (!ParseNumberC(cells[j], v)) RuntimeApi::RaiseFormatException("a table cell is not an integer");
        value = RuntimeApi::Box(ClassOf<int32_t>(), &v);
      } else if (fieldClasses[j] == ClassOf<float>()) {
        float v = 0;
        if (!ParseNumberC(cells[j], v)) RuntimeApi::RaiseFormatException("a table cell is not a number");
        value = RuntimeApi::Box(ClassOf<float>(), &v);
      } else {
        value = ManagedTextOf(cells[j]);
      }
      fields[j]->SetValue(record, value);
    }
    slots[i - 1] = record;
  }
  return records;
}
}  // namespace Game
