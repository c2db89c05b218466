#include "Platform/ManagedRuntime/Corlib/Collections.h"

using namespace System::Collections::Generic;

VELTO_REGISTER_GENERIC_DEFINITION(List<GenericArg<0>*>);
VELTO_REGISTER_GENERIC_DEFINITION(Dictionary<GenericArg<0>*, GenericArg<1>*>);
VELTO_REGISTER_GENERIC_DEFINITION(ListEnumeratorOf<GenericArg<0>*>);

namespace {
ManagedObject* BoxedArrayElement(ManagedArray* array, int32_t index) {
  const ManagedClass* e = array->m_Class->m_ElementClass;
  char* at = static_cast<char*>(array->GetData()) + static_cast<size_t>(index) * array->m_Class->m_ElementSize;
  if (!e->m_IsValueType) return *reinterpret_cast<ManagedObject**>(at);
  return RuntimeApi::Box(const_cast<ManagedClass*>(e), at);
}

[[noreturn]] void RaiseChanged() {
  RuntimeApi::RaiseInvalidOperationException("Collection was modified; enumeration operation may not execute.");
}

// The collection enumerators share their position fields: m_Index counts the elements
// passed (0 before the first MoveNext, count + 1 once past the end), m_Version is the
// collection's version when enumeration began, m_Current the element last reached.

template <class Enumerator>
bool FinishEnumeration(Enumerator* e, int32_t count) {
  e->m_Index = count + 1;
  e->m_Current = nullptr;
  return false;
}

template <class Enumerator>
ManagedObject* CurrentElement(const Enumerator* e, int32_t count) {
  if (e->m_Index == 0 || e->m_Index > count)
    RuntimeApi::RaiseInvalidOperationException("Enumeration has either not started or has already finished.");
  return e->m_Current;
}

template <class Enumerator>
void RewindEnumeration(Enumerator* e) {
  e->m_Index = 0;
  e->m_Current = nullptr;
}

/// Registers the shared position fields and the enumerator methods, after the
/// enumerator's own fields.
template <class Enumerator>
void DescribeEnumerator(ManagedClassBuilder<Enumerator>& builder) {
  using ThisManagedClass = Enumerator;
  builder.Sealed().template Implements<System::Collections::IEnumerator>().template Implements<System::IDisposable>();
  VELTO_FIELD(m_Index).Private();
  VELTO_FIELD(m_Version).Private();
  VELTO_FIELD(m_Current).Private();
  VELTO_METHOD(MoveNext);
  VELTO_METHOD(get_Current);
  VELTO_METHOD(Reset);
  VELTO_METHOD(Dispose);
}
}  // namespace

// ----- List enumeration -----------------------------------------------------------------
bool ListEnumerator::MoveNext() {
  if (m_Version != Shared()->_version) RaiseChanged();
  if (m_Index < Shared()->_size) {
    m_Current = BoxedArrayElement(Shared()->_items, m_Index);
    ++m_Index;
    return true;
  }
  return FinishEnumeration(this, Shared()->_size);
}
ManagedObject* ListEnumerator::get_Current() { return CurrentElement(this, Shared()->_size); }
void ListEnumerator::Reset() {
  if (m_Version != Shared()->_version) RaiseChanged();
  RewindEnumeration(this);
}
VELTO_REGISTER_CLASS(ListEnumerator, "mscorlib.dll", "System.Collections.Generic", "ListEnumerator") {
  VELTO_FIELD(m_ListObject).Private();
  DescribeEnumerator(builder);
}

// ----- Dictionary enumeration and views -------------------------------------------------
bool DictionaryEnumerator::MoveNext() {
  auto* d = Shared();
  if (m_Version != d->_version) RaiseChanged();
  while (m_Index < d->_count) {
    const int32_t i = m_Index++;
    if (d->_hashes->Data()[i] < 0) continue;
    switch (m_Mode) {
      case 0:
        m_Current = BoxedArrayElement(d->_keys, i);
        break;
      case 1:
        m_Current = BoxedArrayElement(d->_values, i);
        break;
      default: {
        // Copy key and value into a boxed pair of the dictionary's own pair class.
        ManagedObject* pair = RuntimeApi::NewObject(m_PairClass);
        const ManagedField* keyField = RuntimeApi::ClassGetFieldFromName(m_PairClass, "key");
        const ManagedField* valueField = RuntimeApi::ClassGetFieldFromName(m_PairClass, "value");
        const size_t keySize = d->_keys->m_Class->m_ElementSize;
        const size_t valueSize = d->_values->m_Class->m_ElementSize;
        std::memcpy(reinterpret_cast<char*>(pair) + keyField->m_Offset,
                    static_cast<char*>(d->_keys->GetData()) + static_cast<size_t>(i) * keySize, keySize);
        std::memcpy(reinterpret_cast<char*>(pair) + valueField->m_Offset,
                    static_cast<char*>(d->_values->GetData()) + static_cast<size_t>(i) * valueSize, valueSize);
        m_Current = pair;
        break;
      }
    }
    return true;
  }
  return FinishEnumeration(this, d->_count);
}
ManagedObject* DictionaryEnumerator::get_Current() { return CurrentElement(this, Shared()->_count); }
void DictionaryEnumerator::Reset() { RewindEnumeration(this); }
VELTO_REGISTER_CLASS(DictionaryEnumerator, "mscorlib.dll", "System.Collections.Generic", "DictionaryEnumerator") {
  VELTO_FIELD(m_DictionaryObject).Private();
  VELTO_FIELD(m_PairClass).Private();
  VELTO_FIELD(m_Mode).Private();
  DescribeEnumerator(builder);
}

System::Collections::IEnumerator* System::Collections::Generic::NewDictionaryEnumerator(ManagedObject* dictionary,
                                                                                        int32_t mode,
                                                                                        ManagedClass* pairClass) {
  auto* e = RuntimeApi::New<DictionaryEnumerator>();
  e->m_DictionaryObject = dictionary;
  e->m_PairClass = pairClass;
  e->m_Mode = mode;
  e->m_Version = e->Shared()->_version;
  return reinterpret_cast<System::Collections::IEnumerator*>(e);
}

int32_t DictionaryView::get_Count() {
  auto* d = reinterpret_cast<Dictionary<GenericArg<0>*, GenericArg<1>*>*>(m_Dictionary);
  return d->_count - d->_freeCount;
}
System::Collections::IEnumerator* DictionaryView::GetEnumerator() {
  return NewDictionaryEnumerator(m_Dictionary, m_Mode, nullptr);
}
VELTO_REGISTER_CLASS(DictionaryView, "mscorlib.dll", "System.Collections.Generic", "DictionaryView") {
  builder.Sealed().Implements<System::Collections::ICollection>();
  VELTO_FIELD(m_Dictionary).Private();
  VELTO_FIELD(m_Mode).Private();
  VELTO_METHOD(get_Count);
  VELTO_METHOD(GetEnumerator);
}

System::Collections::ICollection* System::Collections::Generic::NewDictionaryView(ManagedObject* dictionary,
                                                                                  int32_t mode) {
  auto* v = RuntimeApi::New<DictionaryView>();
  v->m_Dictionary = dictionary;
  v->m_Mode = mode;
  return reinterpret_cast<System::Collections::ICollection*>(v);
}

// ----- string comparers -----------------------------------------------------------------
namespace {
System::StringComparer* g_Ordinal = nullptr;  // static data: scanned by the collector
System::StringComparer* g_OrdinalIgnoreCase = nullptr;
}  // namespace

System::StringComparer* System::StringComparer::get_Ordinal() {
  if (!g_Ordinal) g_Ordinal = RuntimeApi::New<StringComparer>();
  return g_Ordinal;
}
System::StringComparer* System::StringComparer::get_OrdinalIgnoreCase() {
  if (!g_OrdinalIgnoreCase) {
    auto* c = RuntimeApi::New<StringComparer>();
    c->m_IgnoreCase = true;
    g_OrdinalIgnoreCase = c;
  }
  return g_OrdinalIgnoreCase;
}
VELTO_REGISTER_CLASS(System::StringComparer, "mscorlib.dll", "System", "StringComparer") {
  builder.Serializable().Implements<IEqualityComparer<ManagedString*>>();
  VELTO_FIELD(m_IgnoreCase).Private();
  VELTO_METHOD_OVERLOAD(Equals, bool(ManagedString*, ManagedString*));
  VELTO_METHOD_OVERLOAD(GetHashCode, int32_t(ManagedString*));
  VELTO_METHOD(Compare);
  VELTO_METHOD(get_Ordinal);
  VELTO_METHOD(get_OrdinalIgnoreCase);
}

// ----- non-generic collections ----------------------------------------------------------
using ObjectList = List<ManagedObject*>;
VELTO_REGISTER_CLASS(System::Collections::ArrayList, "mscorlib.dll", "System.Collections", "ArrayList") {
  builder.Serializable();
  builder.Implements<System::Collections::IEnumerable>();
  builder.Implements<System::Collections::ICollection>();
  builder.Implements<System::Collections::IList>();
  builder.Field("_items", &ObjectList::_items).Private();
  builder.Field("_size", &ObjectList::_size).Private();
  builder.Field("_version", &ObjectList::_version).Private();
  builder.Constructor<ManagedOverload<void()>(&ObjectList::Ctor)>();
  builder.Method<&ObjectList::get_Count>("get_Count");
  builder.Method<&ObjectList::ListGetItem>("get_Item");
  builder.Method<&ObjectList::ListSetItem>("set_Item");
  builder.Method<&ObjectList::ListAdd>("Add");
  builder.Method<&ObjectList::Clear>("Clear");
  builder.Method<&ObjectList::GetEnumerator>("GetEnumerator");
}

using ObjectDictionary = Dictionary<ManagedObject*, ManagedObject*>;
namespace {
struct HashtableMethods : ObjectDictionary {
  ManagedObject* GetItem(ManagedObject* key) {
    ManagedObject* value = nullptr;
    TryGetValue(key, value);
    return value;
  }
};
}  // namespace
VELTO_REGISTER_CLASS(System::Collections::Hashtable, "mscorlib.dll", "System.Collections", "Hashtable") {
  builder.Serializable();
  builder.Implements<System::Collections::IDictionary>();
  builder.Field("_buckets", &ObjectDictionary::_buckets).Private();
  builder.Field("_hashes", &ObjectDictionary::_hashes).Private();
  builder.Field("_next", &ObjectDictionary::_next).Private();
  builder.Field("_keys", &ObjectDictionary::_keys).Private();
  builder.Field("_values", &ObjectDictionary::_values).Private();
  builder.Field("_count", &ObjectDictionary::_count).Private();
  builder.Field("_freeList", &ObjectDictionary::_freeList).Private();
  builder.Field("_freeCount", &ObjectDictionary::_freeCount).Private();
  builder.Field("_version", &ObjectDictionary::_version).Private();
  builder.Field("_comparer", &ObjectDictionary::_comparer).Private();
  builder.Constructor<ManagedOverload<void()>(&ObjectDictionary::Ctor)>();
  builder.Method<&ObjectDictionary::get_Count>("get_Count");
  builder.Method<&HashtableMethods::GetItem>("get_Item");
  builder.Method<&ObjectDictionary::set_Item>("set_Item");
  builder.Method<&ObjectDictionary::ContainsKey>("Contains");
  builder.Method<&ObjectDictionary::Add>("Add");
  builder.Method<&ObjectDictionary::Remove>("Remove");
  builder.Method<&ObjectDictionary::GetEnumerator>("GetEnumerator");
}
