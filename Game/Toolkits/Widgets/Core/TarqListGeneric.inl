// Bodies of TarqList<T>, included by its generated header.
#include <cstring>

namespace Tarq {

template <class T>
void TarqList<T>::Resize(int32_t capacity) {
  ManagedArrayOf<T>* items = NewItems(capacity);
  if (size) std::memcpy(static_cast<void*>(items->Data()), buffer->Data(), sizeof(T) * static_cast<size_t>(size));
  buffer = items;
}

template <class T>
T TarqList<T>::get_Item(int32_t index) {
  if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(size))
    RuntimeApi::RaiseArgumentOutOfRangeException("index");
  return buffer->Data()[index];
}

template <class T>
void TarqList<T>::set_Item(int32_t index, T value) {
  if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(size))
    RuntimeApi::RaiseArgumentOutOfRangeException("index");
  buffer->Data()[index] = value;
}

template <class T>
void TarqList<T>::Add(T item) {
  const int32_t capacity = buffer ? buffer->Length() : 0;
  if (size == capacity) Resize(capacity == 0 ? 32 : (capacity > INT32_MAX / 2 ? INT32_MAX : capacity * 2));
  buffer->Data()[size++] = item;
}

template <class T>
void TarqList<T>::Insert(int32_t index, T item) {
  if (static_cast<uint32_t>(index) > static_cast<uint32_t>(size)) RuntimeApi::RaiseArgumentOutOfRangeException("index");
  Add(item);
  T* d = buffer->Data();
  std::memmove(static_cast<void*>(d + index + 1), d + index, sizeof(T) * static_cast<size_t>(size - 1 - index));
  d[index] = item;
}

template <class T>
int32_t TarqList<T>::IndexOf(T item) {
  for (int32_t i = 0; i < size; ++i)
    if (System::Collections::Generic::detail::ElementEquals<T>(buffer->Data()[i], item)) return i;
  return -1;
}

template <class T>
bool TarqList<T>::Remove(T item) {
  const int32_t index = IndexOf(item);
  if (index < 0) return false;
  RemoveAt(index);
  return true;
}

template <class T>
void TarqList<T>::RemoveAt(int32_t index) {
  if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(size))
    RuntimeApi::RaiseArgumentOutOfRangeException("index");
  T* d = buffer->Data();
  --size;
  std::memmove(static_cast<void*>(d + index), d + index + 1, sizeof(T) * static_cast<size_t>(size - index));
  std::memset(static_cast<void*>(d + size), 0, sizeof(T));
}

template <class T>
T TarqList<T>::Pop() {
  if (size == 0) return T{};
  T* d = buffer->Data();
  T item = d[--size];
  std::memset(static_cast<void*>(d + size), 0, sizeof(T));
  return item;
}

template <class T>
ManagedArrayOf<T>* TarqList<T>::ToArray() {
  if (!buffer || buffer->Length() != size) Resize(size);
  return buffer;
}

}  // namespace Tarq
