#pragma once
// VeltoEngine.JsonCodec: the managed API's small JSON reader and writer. Reading gives plain
// managed values: objects become JsonCodecObject (string-keyed dictionaries), arrays
// JsonCodecArray (lists of objects), strings text, numbers boxed int64 or double, true and
// false boxed bools, null null. Writing takes such values, and any other object through a
// serializer strategy (public fields and readable properties by default).

#include "Platform/ManagedRuntime/Corlib/Collections.h"

namespace VeltoEngine {

using JsonDictionary = System::Collections::Generic::Dictionary<ManagedString*, ManagedObject*>;
using JsonIDictionary = System::Collections::Generic::IDictionary<ManagedString*, ManagedObject*>;
using JsonKeyValuePair = System::Collections::Generic::KeyValuePair<ManagedString*, ManagedObject*>;

/// A JSON object: the generic dictionary interface over one dictionary member.
struct JsonCodecObject : ManagedObject {
  VELTO_MANAGED_CLASS_BODY(JsonCodecObject);
  JsonDictionary* _members;

  void Ctor() { _members = RuntimeApi::New<JsonDictionary>(); }
  void Add(ManagedString* key, ManagedObject* value) { _members->Add(key, value); }
  bool ContainsKey(ManagedString* key) { return _members->ContainsKey(key); }
  System::Collections::ICollection* get_Keys() { return _members->get_Keys(); }
  System::Collections::ICollection* get_Values() { return _members->get_Values(); }
  bool Remove(ManagedString* key) { return _members->Remove(key); }
  bool TryGetValue(ManagedString* key, ManagedObject*& value) { return _members->TryGetValue(key, value); }
  ManagedObject* get_Item(ManagedString* key) { return _members->get_Item(key); }
  void set_Item(ManagedString* key, ManagedObject* value) { _members->set_Item(key, value); }
  void AddPair(JsonKeyValuePair pair) { _members->Add(pair.key, pair.value); }
  void Clear() { _members->Clear(); }
  /// True when the key is present and its value is the pair's value by identity.
  bool Contains(JsonKeyValuePair pair);
  void CopyTo(ManagedArrayOf<JsonKeyValuePair>* array, int32_t arrayIndex);
  int32_t get_Count() { return _members->get_Count(); }
  bool get_IsReadOnly() { return false; }
  /// Removes the pair's key whatever its value.
  bool RemovePair(JsonKeyValuePair pair) { return _members->Remove(pair.key); }
  System::Collections::IEnumerator* GetEnumerator() { return _members->GetEnumerator(); }
  /// The object's JSON.
  ManagedString* ToString();
};

/// A JSON array: a list of objects whose text form is its JSON ("" when it cannot be written).
struct JsonCodecArray : System::Collections::Generic::List<ManagedObject*> {
  VELTO_MANAGED_CLASS_BODY(JsonCodecArray);
  ManagedString* ToString();
};

/// Turns a value the writer cannot write directly into one it can (an interface).
struct JsonSerializerStrategy : ManagedObject {
  VELTO_MANAGED_CLASS_BODY(JsonSerializerStrategy);
  bool TrySerializeNonPrimitiveObject(ManagedObject* input, ManagedObject*& output) {
    return RuntimeApi::VirtualCall<&JsonSerializerStrategy::TrySerializeNonPrimitiveObject>(this, input,
                                                                                            output);
  }
};

/// The strategy in use: dates (with or without an offset, written in UTC), GUIDs and URIs as
/// text, enums as numbers, other objects as a JSON object of their public instance fields and
/// readable public properties.
struct PlainObjectJsonStrategy : ManagedObject {
  VELTO_MANAGED_CLASS_BODY(PlainObjectJsonStrategy);
  static inline ManagedArrayOf<ManagedString*>* s_Iso8601Formats = nullptr;

  bool TrySerializeNonPrimitiveObject(ManagedObject* input, ManagedObject*& output);
  /// Virtual: the JSON name of a member (unchanged here).
  ManagedString* MapClrMemberNameToJsonFieldName(ManagedString* name) { return name; }
  /// The enumeration value as a boxed double.
  ManagedObject* SerializeEnum(ManagedObject* value);
};

struct JsonCodec : ManagedObject {
  VELTO_MANAGED_CLASS_BODY(JsonCodec);
  static inline JsonSerializerStrategy* s_CurrentStrategy = nullptr;
  static inline PlainObjectJsonStrategy* s_PlainObjectStrategy = nullptr;

  /// TryDeserializeObject, raising System.Runtime.Serialization.SerializationException on failure.
  static ManagedObject* DeserializeObject(ManagedString* json);
  /// False for malformed text (never raises for it); null text reads as null. Text after
  /// the first complete value is ignored.
  static bool TryDeserializeObject(ManagedString* json, ManagedObject*& object);
  static ManagedString* SerializeObject(ManagedObject* value);
  /// The JSON text, or null when some value can be neither written nor converted.
  static ManagedString* SerializeWithStrategy(ManagedObject* value, JsonSerializerStrategy* strategy);
  static JsonSerializerStrategy* get_CurrentStrategy();
  static void set_CurrentStrategy(JsonSerializerStrategy* strategy) { s_CurrentStrategy = strategy; }
  static PlainObjectJsonStrategy* get_PlainObjectStrategy();

  /// Deepest nesting the reader and the writer accept (deeper input fails instead of
  /// exhausting the stack; cyclic object graphs fail the same way).
  static constexpr int32_t kMaxDepth = 512;
};

}  // namespace VeltoEngine
