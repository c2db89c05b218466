/*
 * Keeps one process-wide map from texture ids to pointers, with each access made under the same
 * mutex. Before CreateTextureIdMap and after DestroyTextureIdMap, queries return null, updates
 * return false and removals do nothing. Destroying the map leaves the objects behind the stored
 * pointers alone.
 */
#include "Runtime/GfxDevice/TextureIdMap.h"

#include "Runtime/Core/Threads/Mutex.h"

namespace {
Mutex& MapMutex() {
  static Mutex mutex;
  return mutex;
}
TextureIdMap* s_TextureIdMap = nullptr;
}  // namespace

void CreateTextureIdMap() {
  MutexLock lock(MapMutex());
  if (s_TextureIdMap) return;
  s_TextureIdMap = NewWithLabel<TextureIdMap>(kMemGfxDevice);
  s_TextureIdMap->Create(0);
}

void DestroyTextureIdMap() {
  MutexLock lock(MapMutex());
  DeleteWithLabel(s_TextureIdMap, kMemGfxDevice);
  s_TextureIdMap = nullptr;
}

bool HasTextureIdMap() {
  MutexLock lock(MapMutex());
  return s_TextureIdMap != nullptr;
}

void* TextureIdMapQuery(TextureID texture) {
  MutexLock lock(MapMutex());
  if (!s_TextureIdMap) return nullptr;
  TextureIdMap::Position p = s_TextureIdMap->Find(texture.m_ID);
  return p == s_TextureIdMap->End() ? nullptr : s_TextureIdMap->At(p).value;
}

bool TextureIdMapUpdate(TextureID texture, void* value) {
  MutexLock lock(MapMutex());
  if (!s_TextureIdMap) return false;
  TextureIdMap::InsertResult result = s_TextureIdMap->Insert(texture.m_ID, value);
  // End() comes back for the reserved ids -1 and -2.
  if (result.position == s_TextureIdMap->End()) return false;
  // Insert leaves an existing key's value unchanged, so this write is what replaces it.
  s_TextureIdMap->ValueAt(result.position) = value;
  return true;
}

void TextureIdMapRemove(TextureID texture) {
  MutexLock lock(MapMutex());
  if (s_TextureIdMap) s_TextureIdMap->Erase(texture.m_ID);
}

size_t TextureIdMapSize() {
  MutexLock lock(MapMutex());
  return s_TextureIdMap ? s_TextureIdMap->Size() : 0;
}
