#pragma once
namespace Game {
template <class T>
ManagedArrayOf<T>* TextTable::ParseTextTable(ManagedString* text) {
  return static_cast<ManagedArrayOf<T>*>(
      ParseRecords(text, RuntimeApi::GetTypeObject(ClassOf<std::remove_pointer_t<T>>())));
}
}  // namespace Game
