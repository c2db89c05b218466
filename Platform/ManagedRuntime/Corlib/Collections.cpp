// The bodies of the collections' classes that are not templates (Collections.managed,
// StringComparer.managed, NonGenericCollections.managed).
#include "Platform/ManagedRuntime/Corlib/Collections.h"

using namespace System::Collections::Generic;

// ArrayList and Hashtable run List<object>'s and Dictionary<object, object>'s code on
// themselves, and the enumerators read any list or dictionary through the shared layout:
// their descriptions list the same fields in the same order (the start-up check holds each
// to its fields), so the sizes agreeing means the layouts do.
static_assert(sizeof(System::Collections::ArrayList) == sizeof(List<ManagedObject*>));
static_assert(sizeof(System::Collections::Hashtable) == sizeof(Dictionary<ManagedObject*, ManagedObject*>));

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

}  // namespace

// --- List enumeration ----------------------------------------------------------------------------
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

// --- Dictionary enumeration and views ------------------------------------------------------------
bool DictionaryEnumerator::MoveNext() {
  auto* d = Shared();
  if (m_Version != d->_version) RaiseChanged();
  while (m_Index < d->_count) {
    const int32_t i = m_Index++;
    if (d->_hashes->Data()[i] < 0) continue;
    switch (m_Mode) {
      case 0: m_Current = BoxedArrayElement(d->_keys, i); break;
      case 1: m_Current = BoxedArrayElement(d->_values, i); break;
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

System::Collections::ICollection* System::Collections::Generic::NewDictionaryView(ManagedObject* dictionary,
                                                                                  int32_t mode) {
  auto* v = RuntimeApi::New<DictionaryView>();
  v->m_Dictionary = dictionary;
  v->m_Mode = mode;
  return reinterpret_cast<System::Collections::ICollection*>(v);
}

// --- string comparers ----------------------------------------------------------------------------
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
int32_t System::StringComparer::GetHashCode(ManagedString* s) {
  if (!s) RuntimeApi::RaiseArgumentNullException("obj");
  return m_IgnoreCase ? ManagedStrings::HashIgnoreCase(s) : RuntimeApi::StringHash(s);
}
