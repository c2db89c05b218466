#include "Game/Flow/TextTable.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Game/Flow/TextNumbers.h"
#include "Game/Content/GameContent.h"
#include "Platform/ManagedRuntime/Corlib/String.h"
#include "Platform/ManagedRuntime/TracedContainers.h"

namespace Game {
namespace {
// The cells of the line that starts at `start`, into a vector the caller keeps from line to
// line, in one pass; the position of the line's line feed (npos for the last line).
size_t SplitLine(std::u16string_view text, size_t start, std::vector<std::u16string_view>& cells) {
  cells.clear();
  size_t cell = start;
  for (size_t i = start; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u',') {
      cells.push_back(text.substr(cell, i - cell));
      cell = i + 1;
    } else if (c == u'\n') {
      cells.push_back(text.substr(cell, i - cell));
      return i;
    }
  }
  cells.push_back(text.substr(cell));
  return std::u16string_view::npos;
}
std::u16string_view WithoutCarriageReturn(std::u16string_view cell) {
  return !cell.empty() && cell.back() == u'\r' ? cell.substr(0, cell.size() - 1) : cell;
}

// The text without its byte-order mark, its header's names into `names`; the position of the
// header's line feed (npos when the text is the header alone).
size_t SplitHeader(ManagedString* text, std::u16string_view& all, std::vector<std::u16string_view>& names) {
  all = ManagedStrings::View(text);
  if (!all.empty() && all.front() == u'\uFEFF') all.remove_prefix(1);  // a UTF-8 byte-order mark
  const size_t lineEnd = SplitLine(all, 0, names);
  names.back() = WithoutCarriageReturn(names.back());
  return lineEnd;
}

// How a column's cell reaches its field: parsed into an int field or an enum field over int
// (which keeps the number, named or not), parsed into a float field, stored as text in a text
// field, or handed to the reflection as text (any other field type, which refuses it as a
// managed exception would).
enum class ColumnKind { kIgnored, kInt, kFloat, kText, kOther };
struct Column {
  ColumnKind kind = ColumnKind::kIgnored;
  int32_t offset = 0;
};
bool IsIntField(const ManagedClass* fieldClass) {
  const ManagedClass* number = fieldClass && fieldClass->m_IsEnum ? fieldClass->m_ElementClass : fieldClass;
  return number == ClassOf<int32_t>();
}
}  // namespace

ManagedArray* TextTable::ParseRecords(ManagedString* text, ManagedTypeObject* recordType) {
  if (!text) RuntimeApi::RaiseArgumentNullException("text");
  if (!recordType) RuntimeApi::RaiseArgumentNullException("recordType");
  ManagedClass* recordClass = RuntimeApi::TypeObjectGetClass(recordType);
  std::u16string_view all;
  std::vector<std::u16string_view> names;
  size_t lineEnd = SplitHeader(text, all, names);

  // Each column's public instance field, or none (such columns are ignored). Int, float and
  // text fields are written in place at their offset; the records are new objects of the
  // class, so the fields are theirs.
  // The reflection's field objects are managed: they live in traced storage.
  std::vector<Column> columns(names.size());
  TracedVector<System::Reflection::FieldInfo*> fields(names.size(), nullptr);
  for (size_t j = 0; j < names.size(); ++j) {
    System::Reflection::FieldInfo* field = recordType->GetField(ManagedTextOf(names[j]));
    if (!field || !field->get_IsPublic() || field->get_IsStatic() || field->get_IsLiteral()) continue;
    ManagedClass* fieldClass = RuntimeApi::TypeObjectGetClass(field->get_FieldType());
    Column& column = columns[j];
    fields[j] = field;
    const ManagedField* raw = nullptr;
    for (const ManagedClass* k = recordClass; k && !raw; k = k->m_Parent)
      raw = RuntimeApi::ClassGetFieldFromName(k, RuntimeApi::StringToUTF8(field->get_Name()).c_str());
    column.offset = raw ? raw->m_Offset : 0;
    column.kind = !raw || recordClass->m_IsValueType       ? ColumnKind::kOther
                  : IsIntField(fieldClass)                 ? ColumnKind::kInt
                  : fieldClass == ClassOf<float>()         ? ColumnKind::kFloat
                  : fieldClass == ClassOf<ManagedString>() ? ColumnKind::kText
                                                           : ColumnKind::kOther;
  }

  const size_t lineCount = size_t(std::count(all.begin(), all.end(), u'\n')) + 1;
  ManagedArray* records = RuntimeApi::NewArrayOfElementClass(recordClass, int64_t(lineCount - 1));
  auto* slots = static_cast<ManagedObject**>(records->GetData());
  std::vector<std::u16string_view> cells;
  cells.reserve(names.size() + 1);
  size_t place = 0;
  while (lineEnd != std::u16string_view::npos) {
    lineEnd = SplitLine(all, lineEnd + 1, cells);
    const size_t index = place++;
    if (cells.size() < names.size()) {
      VeltoEngine::Debug::LogWarning(
          ManagedStrings::Concat(text, MakeManagedString(game_content::texts::kTableWarningSuffix)));
      continue;
    }
    cells.back() = WithoutCarriageReturn(cells.back());
    ManagedObject* record = RuntimeApi::NewObject(recordClass);
    if (ManagedObject* failure = RuntimeApi::InitObjectCatching(record)) RuntimeApi::RaiseException(failure);
    char* base = reinterpret_cast<char*>(record);
    for (size_t j = 0; j < names.size(); ++j) {
      const Column& column = columns[j];
      switch (column.kind) {
        case ColumnKind::kIgnored: break;
        case ColumnKind::kInt: {
          int32_t v = 0;
          if (!ParseNumberC(cells[j], v)) RuntimeApi::RaiseFormatException("a table cell is not an integer");
          std::memcpy(base + column.offset, &v, sizeof v);
          break;
        }
        case ColumnKind::kFloat: {
          float v = 0;
          // "nan" and "inf" read as floats, but no table holds them: a table number is finite.
          if (!ParseNumberC(cells[j], v) || !std::isfinite(v))
            RuntimeApi::RaiseFormatException("a table cell is not a number");
          std::memcpy(base + column.offset, &v, sizeof v);
          break;
        }
        case ColumnKind::kText: {
          ManagedString* v = ManagedTextOf(cells[j]);
          std::memcpy(base + column.offset, &v, sizeof v);
          break;
        }
        case ColumnKind::kOther: fields[j]->SetValue(record, ManagedTextOf(cells[j])); break;
      }
    }
    slots[index] = record;
  }
  return records;
}

ManagedString* TextTable::MissingColumn(ManagedString* text, ManagedTypeObject* recordType) {
  if (!text) RuntimeApi::RaiseArgumentNullException("text");
  if (!recordType) RuntimeApi::RaiseArgumentNullException("recordType");
  std::u16string_view all;
  std::vector<std::u16string_view> names;
  SplitHeader(text, all, names);
  for (const ManagedClass* k = RuntimeApi::TypeObjectGetClass(recordType); k; k = k->m_Parent) {
    for (const ManagedField& field : k->m_Fields) {
      const bool read = (field.m_Flags & kFieldAttrAccessMask) == kFieldAttrPublic && !field.IsStatic() &&
                        !(field.m_Flags & kFieldAttrLiteral);
      if (!read) continue;
      const std::string name = field.m_Name ? field.m_Name : "";
      const std::u16string wanted(name.begin(), name.end());
      if (std::find(names.begin(), names.end(), std::u16string_view(wanted)) == names.end())
        return MakeManagedString(name.c_str());
    }
  }
  return nullptr;
}
}  // namespace Game
