// Bodies of the generic pools and the indexed set described in UIPools.managed, included by its
// header.

namespace VeltoEngine::UI {

namespace pools_detail {
/// A new element: the class's parameterless constructor (the class of the type argument in
/// shared code), or the zero value of a value type.
template <class T>
T MakeElement(const ManagedClass* context) {
  if constexpr (std::is_pointer_v<T>) {
    using Element = std::remove_pointer_t<T>;
    if constexpr (managed_detail::IsGenericArg<Element>::value) {
      ManagedClass* klass = ClassOfArgument<T>(context);
      ManagedObject* element = RuntimeApi::NewObject(klass);
      if (const ManagedMethod* ctor = RuntimeApi::ClassGetMethodFromName(klass, ".ctor", 0)) {
        ManagedObject* exception = nullptr;
        RuntimeInvoke(ctor, element, nullptr, &exception);
        if (exception) RuntimeApi::RaiseException(exception);
      }
      return reinterpret_cast<T>(element);
    } else {
      return RuntimeApi::New<Element>();
    }
  } else {
    return T{};
  }
}
/// Whether two elements are the very same object (the same bytes for a value type).
template <class T>
bool SameElement(const T& a, const T& b) {
  if constexpr (std::is_pointer_v<T>) {
    return a == b;
  } else {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
  }
}
}  // namespace pools_detail

// --- UIObjectPool<T> -----------------------------------------------------------------------------
template <class T>
void UIObjectPool<T>::Ctor(System::ActionOf<T>* actionOnGet, System::ActionOf<T>* actionOnRelease) {
  m_Stack = RuntimeApi::New<System::Collections::Generic::List<T>>();
  m_ActionOnGet = actionOnGet;
  m_ActionOnRelease = actionOnRelease;
}

template <class T>
T UIObjectPool<T>::Get() {
  T element;
  if (m_Stack->get_Count() == 0) {
    element = pools_detail::MakeElement<T>(m_Class);
    ++countAll;
  } else {
    const int32_t top = m_Stack->get_Count() - 1;
    element = m_Stack->get_Item(top);
    m_Stack->RemoveAt(top);
  }
  if (m_ActionOnGet) m_ActionOnGet->Invoke(element);
  return element;
}

template <class T>
void UIObjectPool<T>::Release(T element) {
  // Released twice: reported and refused, so the stack never holds one element twice. The free
  // stack is short (what is borrowed at once), so the search is a few comparisons.
  bool present = false;
  for (const T& free : *m_Stack) present = present || pools_detail::SameElement(free, element);
  if (present) {
    VeltoEngine::Debug::LogError(MakeManagedString(kAlreadyReleasedMessage));
    return;
  }
  if (m_ActionOnRelease) m_ActionOnRelease->Invoke(element);
  m_Stack->Add(element);
}

// --- UIListPool<T> -------------------------------------------------------------------------------
template <class T>
UIObjectPool<System::Collections::Generic::List<T>*>* UIListPool<T>::Pool() {
  using ListType = System::Collections::Generic::List<T>;
  UIObjectPool<ListType*>* pool = s_ListPool;
  if (!pool) {
    auto* clear = System::MakeCallableDelegate<System::ActionOf<ListType*>>([](ListType* list) { list->Clear(); });
    pool = RuntimeApi::New<UIObjectPool<ListType*>>(static_cast<System::ActionOf<ListType*>*>(nullptr), clear);
    s_ListPool = pool;
  }
  return pool;
}

// --- UIIndexedSet<T> -----------------------------------------------------------------------------
template <class T>
void UIIndexedSet<T>::Ctor() {
  m_List = RuntimeApi::New<System::Collections::Generic::List<T>>();
  m_Dictionary = RuntimeApi::New<System::Collections::Generic::Dictionary<T, int32_t>>();
}

template <class T>
void UIIndexedSet<T>::Add(T item) {
  // The map refuses a present item (and null) before the list changes.
  m_Dictionary->Add(item, m_List->get_Count());
  m_List->Add(item);
}

template <class T>
bool UIIndexedSet<T>::AddUnique(T item) {
  if (m_Dictionary->ContainsKey(item)) return false;
  Add(item);
  return true;
}

template <class T>
bool UIIndexedSet<T>::Remove(T item) {
  int32_t index = -1;
  if (!m_Dictionary->TryGetValue(item, index)) return false;
  RemoveAt(index);
  return true;
}

template <class T>
void UIIndexedSet<T>::RemoveAt(int32_t index) {
  T item = m_List->get_Item(index);
  m_Dictionary->Remove(item);
  const int32_t last = m_List->get_Count() - 1;
  if (index != last) {
    T moved = m_List->get_Item(last);
    m_List->set_Item(index, moved);
    m_Dictionary->set_Item(moved, index);
  }
  m_List->RemoveAt(last);
}

template <class T>
template <class Predicate>
void UIIndexedSet<T>::RemoveAllWhere(Predicate match) {
  int32_t i = 0;
  while (i < m_List->get_Count()) {
    T item = m_List->get_Item(i);
    if (match(item)) {
      Remove(item);  // the former last item now sits at i and is tested next
    } else {
      ++i;
    }
  }
}

template <class T>
void UIIndexedSet<T>::RemoveAll(System::Predicate<T>* match) {
  if (!match) RuntimeApi::RaiseArgumentNullException("match");
  RemoveAllWhere([match](T item) { return match->Invoke(item); });
}

template <class T>
void UIIndexedSet<T>::Sort(System::Comparison<T>* sortLayoutFunction) {
  m_List->Sort(sortLayoutFunction);
  for (int32_t i = 0; i < m_List->get_Count(); ++i) m_Dictionary->set_Item(m_List->get_Item(i), i);
}

template <class T>
int32_t UIIndexedSet<T>::IndexOf(T item) {
  int32_t index = -1;
  return m_Dictionary->TryGetValue(item, index) ? index : -1;
}

template <class T>
void UIIndexedSet<T>::set_Item(int32_t index, T item) {
  T old = m_List->get_Item(index);
  if (pools_detail::SameElement(old, item)) return;
  // The new item must not sit elsewhere: the map refuses it before anything changes.
  m_Dictionary->Add(item, index);
  m_Dictionary->Remove(old);
  m_List->set_Item(index, item);
}

template <class T>
void UIIndexedSet<T>::CopyTo(ManagedArrayOf<T>* array, int32_t arrayIndex) {
  if (!array) RuntimeApi::RaiseArgumentNullException("array");
  const int32_t count = m_List->get_Count();
  if (arrayIndex < 0 || arrayIndex > array->Length() - count)
    RuntimeApi::RaiseArgumentException("arrayIndex", "The array is too short for the set's items from that index.");
  for (int32_t i = 0; i < count; ++i) (*array)[size_t(arrayIndex + i)] = m_List->get_Item(i);
}

template <class T>
void UIIndexedSet<T>::Insert(int32_t, T) {
  RuntimeApi::RaiseNotSupportedException(kInsertMessage);
}

template <class T>
System::Collections::IEnumerator* UIIndexedSet<T>::GetEnumerator() {
  RuntimeApi::RaiseException(RuntimeApi::NewException(ClassOf<System::NotImplementedException>(),
                                                      "An indexed set is walked by position, not enumerated."));
}

template <class T>
System::Collections::Generic::IEnumerator<T>* UIIndexedSet<T>::GetTypedEnumerator() {
  return static_cast<System::Collections::Generic::IEnumerator<T>*>(static_cast<ManagedObject*>(GetEnumerator()));
}

}  // namespace VeltoEngine::UI
