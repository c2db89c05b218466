// Bodies of the generic collections described in Collections.managed, included by its header.

namespace System::Collections::Generic {

// ----- HashSet<T> -----
template <class T>
bool HashSet<T>::Add(T item) {
  if (GetTable()->ContainsKey(item)) return false;
  m_Table->Add(item, nullptr);
  return true;
}

template <class T>
int32_t HashSet<T>::RemoveWhere(System::Predicate<T>* match) {
  if (!match) RuntimeApi::RaiseArgumentNullException("match");
  List<T>* doomed = RuntimeApi::New<List<T>>();
  GetTable()->ForEach([&](T item, ManagedObject*) {
    if (match->Invoke(item)) doomed->Add(item);
  });
  for (T item : *doomed) m_Table->Remove(item);
  return doomed->get_Count();
}

template <class T>
typename HashSet<T>::Table* HashSet<T>::GetTable() {
  if (!m_Table) {
    m_Table = static_cast<Table*>(RuntimeApi::NewObject(ClassOfArgument<Table>(m_Class)));
    m_Table->Ctor();
  }
  return m_Table;
}

// ----- Queue<T> -----
template <class T>
void Queue<T>::Enqueue(T item) {
  const int32_t capacity = _array ? _array->Length() : 0;
  if (_size == capacity) {
    const int32_t grown = capacity ? capacity * 2 : 4;
    auto* array = static_cast<ManagedArrayOf<T>*>(RuntimeApi::NewArrayOfElementClass(ClassOfArgument<T>(m_Class), grown));
    for (int32_t i = 0; i < _size; ++i) array->Data()[i] = _array->Data()[(_head + i) % capacity];
    _array = array;
    _head = 0;
  }
  _array->Data()[(_head + _size) % _array->Length()] = item;
  ++_size;
}

template <class T>
T Queue<T>::Peek() {
  if (_size == 0) RuntimeApi::RaiseInvalidOperationException("Queue empty.");
  return _array->Data()[_head];
}

template <class T>
T Queue<T>::Dequeue() {
  T item = Peek();
  std::memset(static_cast<void*>(&_array->Data()[_head]), 0, sizeof(T));
  _head = (_head + 1) % _array->Length();
  --_size;
  return item;
}

template <class T>
void Queue<T>::Clear() {
  if (_array) std::memset(static_cast<void*>(_array->Data()), 0, sizeof(T) * static_cast<size_t>(_array->Length()));
  _head = 0;
  _size = 0;
}

// ----- Stack<T> -----
template <class T>
void Stack<T>::Push(T item) {
  const int32_t capacity = _array ? _array->Length() : 0;
  if (_size == capacity) {
    auto* array = static_cast<ManagedArrayOf<T>*>(
        RuntimeApi::NewArrayOfElementClass(ClassOfArgument<T>(m_Class), capacity ? capacity * 2 : 4));
    if (_size) std::memcpy(static_cast<void*>(array->Data()), _array->Data(), sizeof(T) * static_cast<size_t>(_size));
    _array = array;
  }
  _array->Data()[_size++] = item;
}

template <class T>
T Stack<T>::Peek() {
  if (_size == 0) RuntimeApi::RaiseInvalidOperationException("Stack empty.");
  return _array->Data()[_size - 1];
}

template <class T>
T Stack<T>::Pop() {
  T item = Peek();
  std::memset(static_cast<void*>(&_array->Data()[--_size]), 0, sizeof(T));
  return item;
}

template <class T>
void Stack<T>::Clear() {
  if (_array) std::memset(static_cast<void*>(_array->Data()), 0, sizeof(T) * static_cast<size_t>(_size));
  _size = 0;
}

}  // namespace System::Collections::Generic
