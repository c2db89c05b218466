#pragma once
// The two JSON transfers of managed objects. JsonReadTransfer parses a text once, in place,
// into a RapidJSON document over engine temporary memory and lets the field commands look each
// field up by name in the current JSON object, converting the value found into the field's
// type. JsonWriteTransfer builds a RapidJSON value tree member by member as the field commands
// write, and turns it into text.
//
// Both offer the member template Transfer(value, name, flags) of the other transfers, so the
// engine value types' field walks (ValueTransfers.h) serve them unchanged. The parse runs in place
// and iteratively (nesting limit 512) over engine TempAlloc memory, with one cursor per JSON array.
// The module registers from InitializeEngine (RegisterJsonSerializationModule).

#include <cstdint>
#include <string>
#include <type_traits>
#include <unordered_map>

#include <rapidjson/document.h>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/Core/Memory/StlAllocator.h"
#include "Runtime/Serialization/SerializeTraits.h"

/// Blocks of the JSON documents: engine memory under TempAlloc, 16-byte aligned.
class JsonTempAllocator {
 public:
  static const bool kNeedFree = true;
  void* Malloc(size_t size);
  void* Realloc(void* block, size_t oldSize, size_t newSize);
  static void Free(void* block);
  bool operator==(const JsonTempAllocator&) const { return true; }
  bool operator!=(const JsonTempAllocator&) const { return false; }
};

using JsonPoolAllocator = rapidjson::MemoryPoolAllocator<JsonTempAllocator>;
using JsonDocument = rapidjson::GenericDocument<rapidjson::UTF8<>, JsonPoolAllocator, JsonTempAllocator>;
using JsonValue = rapidjson::GenericValue<rapidjson::UTF8<>, JsonPoolAllocator>;

/// Nesting deeper than this is a parse error ("Terminate parsing due to Handler error."), so
/// no text can exhaust the stack of the code that walks the document.
inline constexpr uint32_t kJsonMaxNestingDepth = 512;

/// RapidJSON's English text of a parse error code; "Unknown error." above code 17.
const char* JsonParseErrorText(int code);

class JsonReadTransfer {
 public:
  /// Parses the zero-terminated text (rewriting it when `inPlace`); see GetParseError.
  JsonReadTransfer(char* text, TransferOptions options, MemoryLabel label, bool inPlace);
  JsonReadTransfer(const JsonReadTransfer&) = delete;
  JsonReadTransfer& operator=(const JsonReadTransfer&) = delete;

  static constexpr bool IsReading() { return true; }
  static constexpr bool IsWriting() { return false; }
  static constexpr bool IsTypeTreeBuild() { return false; }
  static constexpr bool IsRemapTransfer() { return false; }
  static constexpr bool IsSafeRead() { return false; }
  static constexpr bool IsSwappedRead() { return false; }

  /// RapidJSON's parse error code, 0 after a good parse.
  int GetParseError() const { return m_ParseError; }
  bool RootIsObject() const { return m_ParseError == 0 && m_Document.IsObject(); }

  TransferOptions GetOptions() const { return m_Options; }
  MemoryLabel GetMemoryLabel() const { return m_MemoryLabel; }

  /// Set by a value read whose member was found (cleared when the next one starts).
  bool DidReadLastField() const { return m_ValueRead; }
  /// The value's "serializedVersion" member as an integer, 1 when it has none (or it is no
  /// integer), looked up once per value.
  int32_t GetDataVersion();
  /// Records name their current version; reading takes it from the text instead.
  void SetVersion(int32_t) {}
  void Align() {}

  const JsonValue* GetCurrentNode() const { return m_Current; }
  void SetCurrentNode(const JsonValue* node) { m_Current = node; }
  const char* GetCurrentTypeName() const { return m_TypeName; }
  void SetCurrentTypeName(const char* typeName) { m_TypeName = typeName; }

  /// The member of an object (then under the renamed-field registry's old names for the
  /// current type name), or an array's next element (each array has its own cursor).
  const JsonValue* FindChild(const JsonValue* node, const char* name);
  const JsonValue* GetChild(const JsonValue* node, const char* name);

  /// The value-read protocol: looks the member up, and when found runs `read` on it with the
  /// member as current node, the type name set and the meta flags pushed; then restores.
  template <class Read>
  void ReadMember(const char* name, const char* typeName, TransferMetaFlags flags, Read&& read) {
    m_ValueRead = false;
    const JsonValue* parent = m_Current;
    const JsonValue* found = FindChild(parent, name);
    const char* parentType = m_TypeName;
    m_TypeName = typeName;
    if (found) {
      m_States.push_back(NodeState{-1, flags | m_States.back().flags});
      m_Current = found;
      read(*found);
      m_States.pop_back();
      m_ValueRead = true;
    }
    m_Current = parent;
    m_TypeName = parentType;
  }

  /// A scalar, a string or an engine record under `name`.
  template <class T>
  void Transfer(T& data, const char* name, TransferMetaFlags flags = 0) {
    ReadMember(name, SerializeTraits<T>::GetTypeString(), flags,
               [&](const JsonValue& value) { ReadValue(value, data); });
  }

  /// The conversions of one JSON value into a field's type.
  static void ReadValue(const JsonValue& value, bool& data);
  static void ReadValue(const JsonValue& value, int8_t& data);
  static void ReadValue(const JsonValue& value, int16_t& data);
  static void ReadValue(const JsonValue& value, int32_t& data);
  static void ReadValue(const JsonValue& value, uint8_t& data);
  static void ReadValue(const JsonValue& value, uint16_t& data);
  static void ReadValue(const JsonValue& value, uint32_t& data);
  static void ReadValue(const JsonValue& value, int64_t& data);
  static void ReadValue(const JsonValue& value, uint64_t& data);
  static void ReadValue(const JsonValue& value, float& data);
  static void ReadValue(const JsonValue& value, double& data);
  static void ReadValue(const JsonValue& value, std::string& data);
  /// Records: their members looked up inside the value.
  template <class Record, class = std::enable_if_t<std::is_class_v<Record> && !std::is_same_v<Record, std::string>>>
  void ReadValue(const JsonValue&, Record& data) {
    data.Transfer(*this);
  }

 private:
  struct NodeState {
    int32_t version;
    TransferMetaFlags flags;
  };

  TransferOptions m_Options;
  MemoryLabel m_MemoryLabel;
  const char* m_TypeName = nullptr;
  bool m_ValueRead = false;
  const JsonValue* m_Current = nullptr;
  dynamic_array<NodeState> m_States = dynamic_array<NodeState>(kMemTempAlloc);
  JsonTempAllocator m_StackAllocator;
  JsonDocument m_Document;
  std::unordered_map<const JsonValue*, uint32_t, std::hash<const JsonValue*>, std::equal_to<const JsonValue*>,
                     StlAllocator<std::pair<const JsonValue* const, uint32_t>, kMemTempAlloc>>
      m_ArrayCursors;
  int m_ParseError = 0;
};

class JsonWriteTransfer {
 public:
  explicit JsonWriteTransfer(TransferOptions options);
  JsonWriteTransfer(const JsonWriteTransfer&) = delete;
  JsonWriteTransfer& operator=(const JsonWriteTransfer&) = delete;

  static constexpr bool IsReading() { return false; }
  static constexpr bool IsWriting() { return true; }
  static constexpr bool IsTypeTreeBuild() { return false; }
  static constexpr bool IsRemapTransfer() { return false; }
  static constexpr bool IsSafeRead() { return false; }
  static constexpr bool IsSwappedRead() { return false; }

  TransferOptions GetOptions() const { return m_Options; }
  TransferMetaFlags GetMetaFlags() const { return m_MetaFlags.back(); }

  /// The member step: a member that holds 0x80000 in its own flags is not written; otherwise
  /// `write` fills a fresh value node (an object until it sets another kind), which is then
  /// added to the current object under `name`, or appended to the current array.
  template <class Write>
  void WriteMember(const char* name, TransferMetaFlags flags, Write&& write) {
    if (flags & 0x80000u) return;
    m_MetaFlags.push_back(flags | m_MetaFlags.back());
    JsonValue* parent = m_Current;
    JsonValue node(rapidjson::kObjectType);
    m_Current = &node;
    write(node);
    AttachToParent(*parent, name, node);
    m_Current = parent;
    m_MetaFlags.pop_back();
  }

  template <class T>
  void Transfer(T& data, const char* name, TransferMetaFlags flags = 0) {
    WriteMember(name, flags, [&](JsonValue& node) { WriteValue(node, data); });
  }

  /// "serializedVersion" as a number, so that a written text reads back with its version.
  void SetVersion(int32_t version);
  void Align() {}

  void WriteValue(JsonValue& node, bool data) { node.SetBool(data); }
  void WriteValue(JsonValue& node, int8_t data) { node.SetInt(data); }
  void WriteValue(JsonValue& node, int16_t data) { node.SetInt(data); }
  void WriteValue(JsonValue& node, int32_t data) { node.SetInt(data); }
  void WriteValue(JsonValue& node, uint8_t data) { node.SetUint(data); }
  void WriteValue(JsonValue& node, uint16_t data) { node.SetUint(data); }
  void WriteValue(JsonValue& node, uint32_t data) { node.SetUint(data); }
  void WriteValue(JsonValue& node, int64_t data);
  void WriteValue(JsonValue& node, uint64_t data);
  void WriteValue(JsonValue& node, float data);
  void WriteValue(JsonValue& node, double data);
  void WriteValue(JsonValue& node, const std::string& data);
  template <class Record, class = std::enable_if_t<std::is_class_v<Record> && !std::is_same_v<Record, std::string>>>
  void WriteValue(JsonValue&, Record& data) {
    data.Transfer(*this);
  }

  JsonValue& GetRoot() { return m_Root; }
  /// The tree as compact text, or indented by four spaces when `pretty`.
  std::string ToText(bool pretty) const;

 private:
  void AttachToParent(JsonValue& parent, const char* name, JsonValue& node);

  TransferOptions m_Options;
  dynamic_array<TransferMetaFlags> m_MetaFlags = dynamic_array<TransferMetaFlags>(kMemTempAlloc);
  JsonPoolAllocator m_Allocator;
  JsonValue m_Root;
  JsonValue* m_Current = nullptr;
};
