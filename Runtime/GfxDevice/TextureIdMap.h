#pragma once
// Open-addressing hash map from integer keys to values, used for the process-wide map from
// texture ids to each device's per-texture record (and, by the render-texture code, from
// render surfaces to their textures). Lookups are constant time: the table stays at most
// half full and probes h, h+1, h+3, h+6, ...
//
// The map itself is not locked. The process-wide texture-id map is reached only through the
// locked functions at the end of this file, which copy values in and out, so no thread keeps
// a bucket pointer across another thread's rebuild.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

/// Robert Jenkins' 32-bit integer mix.
constexpr uint32_t JenkinsHash32(uint32_t a) {
  a = (a + 0x7ED55D16u) + (a << 12);
  a = (a ^ 0xC761C23Cu) ^ (a >> 19);
  a = (a + 0x165667B1u) + (a << 5);
  a = (a + 0xD3A2646Cu) ^ (a << 9);
  a = (a + 0xFD7046C5u) + (a << 3);
  a = (a ^ 0xB55A4F09u) ^ (a >> 16);
  return a;
}

template <class Key, class Value>
class IntegerHashMap {
 public:
  static constexpr size_t kMinBuckets = 32;

  struct Bucket {
    Key key;
    Value value;
  };
  using Position = size_t;

  IntegerHashMap() = default;
  ~IntegerHashMap() { FreeBuckets(); }
  IntegerHashMap(const IntegerHashMap&) = delete;
  IntegerHashMap& operator=(const IntegerHashMap&) = delete;

  /// Sizes the table to the first power of two from 32 upward that holds `minimumSize`,
  /// fills it with the empty key and sets the deleted key.
  void Create(size_t minimumSize, Key emptyKey, Key deletedKey) {
    FreeBuckets();
    size_t count = kMinBuckets;
    while (count < minimumSize) count *= 2;
    m_EmptyKey = emptyKey;
    m_HasEmptyKey = true;
    m_DeletedKey = deletedKey;
    m_UseDeleted = true;
    AllocateBuckets(count);
    m_ElementCount = 0;
    m_DeletedCount = 0;
    m_ConsiderShrink = false;
  }

  bool IsCreated() const { return m_Buckets != nullptr; }
  Position End() const { return m_BucketCount; }
  size_t BucketCount() const { return m_BucketCount; }
  /// Occupied buckets, deleted ones included.
  size_t ElementCount() const { return m_ElementCount; }
  size_t DeletedCount() const { return m_DeletedCount; }
  size_t Size() const { return m_ElementCount - m_DeletedCount; }

  const Bucket& At(Position p) const { return m_Buckets[p]; }
  Value& ValueAt(Position p) { return m_Buckets[p].value; }

  Position Find(Key key) const {
    if (!m_Buckets || IsReservedKey(key)) return End();
    size_t mask = m_BucketCount - 1;
    size_t bucket = Hash(key) & mask;
    for (size_t step = 1;; ++step) {
      const Key& k = m_Buckets[bucket].key;
      if (k == m_EmptyKey) return End();
      if (k == key) return bucket;
      bucket = (bucket + step) & mask;
    }
  }

  struct InsertResult {
    Position position;
    bool inserted;
  };

  /// Inserts when absent; an existing key keeps its value (overwrite it through the
  /// position). The reserved keys are refused with End().
  InsertResult Insert(Key key, const Value& value) {
    if (!m_Buckets || IsReservedKey(key)) return {End(), false};
    ResizeDelta(1);
    size_t mask = m_BucketCount - 1;
    size_t bucket = Hash(key) & mask;
    size_t firstDeleted = End();
    for (size_t step = 1;; ++step) {
      Key& k = m_Buckets[bucket].key;
      if (k == m_EmptyKey) break;
      if (k == key) return {bucket, false};
      if (k == m_DeletedKey && firstDeleted == End()) firstDeleted = bucket;
      bucket = (bucket + step) & mask;
    }
    if (firstDeleted != End()) {
      bucket = firstDeleted;
      --m_DeletedCount;
    } else {
      ++m_ElementCount;
    }
    m_Buckets[bucket].key = key;
    m_Buckets[bucket].value = value;
    return {bucket, true};
  }

  /// Marks the key's bucket deleted (its value stays); an absent key changes nothing.
  void Erase(Key key) {
    Position p = Find(key);
    if (p == End()) return;
    m_Buckets[p].key = m_DeletedKey;
    ++m_DeletedCount;
    m_ConsiderShrink = true;
  }

  /// The first live bucket at or after p (End() when none).
  Position Iterate(Position p) const {
    while (p < m_BucketCount && IsReservedKey(m_Buckets[p].key)) ++p;
    return p;
  }
  Position Begin() const { return Iterate(0); }

 private:
  static uint32_t Hash(Key key) {
    uint64_t bits = static_cast<uint64_t>(key);
    return JenkinsHash32(static_cast<uint32_t>(bits ^ (bits >> 32)));
  }
  bool IsReservedKey(Key key) const { return key == m_EmptyKey || (m_UseDeleted && key == m_DeletedKey); }

  static size_t MinBuckets(size_t elements) {
    size_t count = kMinBuckets;
    while (count <= elements * 2) count *= 2;
    return count;
  }

  void ResizeDelta(size_t delta) {
    size_t live = Size();
    if (m_ConsiderShrink) {
      if (m_BucketCount > kMinBuckets && double(live) < double(m_BucketCount) * kShrinkFactor) {
        size_t size = m_BucketCount;
        while (size > kMinBuckets && double(live) < double(size / 2) * kShrinkFactor) size /= 2;
        Rebuild(size);
      }
      m_ConsiderShrink = false;
    }
    if (m_ElementCount + delta <= GrowThreshold()) return;
    if (MinBuckets(m_ElementCount + delta) > m_BucketCount) Rebuild(MinBuckets(Size() + delta));
  }

  size_t GrowThreshold() const { return static_cast<size_t>(double(m_BucketCount) * kGrowFactor); }

  void Rebuild(size_t count) {
    Bucket* old = m_Buckets;
    size_t oldCount = m_BucketCount;
    AllocateBuckets(count);
    size_t mask = m_BucketCount - 1;
    size_t live = 0;
    for (size_t i = 0; i < oldCount; ++i) {
      if (IsReservedKey(old[i].key)) continue;
      size_t bucket = Hash(old[i].key) & mask;
      for (size_t step = 1; m_Buckets[bucket].key != m_EmptyKey; ++step) bucket = (bucket + step) & mask;
      m_Buckets[bucket] = old[i];
      ++live;
    }
    m_ElementCount = live;
    m_DeletedCount = 0;
    FreeMemory(old, kMemSTL);
  }

  void AllocateBuckets(size_t count) {
    m_Buckets = static_cast<Bucket*>(AllocateMemory(count * sizeof(Bucket), kMemSTL, 16, __FILE__, __LINE__));
    m_BucketCount = count;
    for (size_t i = 0; i < count; ++i) {
      m_Buckets[i].key = m_EmptyKey;
      m_Buckets[i].value = Value();
    }
  }

  void FreeBuckets() {
    if (m_Buckets) FreeMemory(m_Buckets, kMemSTL);
    m_Buckets = nullptr;
    m_BucketCount = 0;
    m_ElementCount = 0;
    m_DeletedCount = 0;
  }

  static constexpr double kShrinkFactor = 0.2;
  static constexpr double kGrowFactor = 0.5;

  size_t m_DeletedCount = 0;
  bool m_UseDeleted = false;
  bool m_HasEmptyKey = false;
  Key m_DeletedKey = Key();
  Key m_EmptyKey = Key();
  Bucket* m_Buckets = nullptr;
  size_t m_BucketCount = 0;
  size_t m_ElementCount = 0;
  bool m_ConsiderShrink = false;
};

/// Texture id to a device's per-texture record; empty key -1, deleted key -2.
class TextureIdMap : public IntegerHashMap<int32_t, void*> {
 public:
  static constexpr int32_t kEmptyKey = -1;
  static constexpr int32_t kDeletedKey = -2;
  void Create(size_t minimumSize) { IntegerHashMap::Create(minimumSize, kEmptyKey, kDeletedKey); }
};

// The process-wide texture-id map. Every function takes the map's lock.

/// Creates the map (minimum size 0: 32 buckets) unless it exists.
void CreateTextureIdMap();
void DestroyTextureIdMap();
bool HasTextureIdMap();
/// The value stored under the id, or null.
void* TextureIdMapQuery(TextureID texture);
/// Stores the value under the id, replacing what was there. False when no map exists.
bool TextureIdMapUpdate(TextureID texture, void* value);
/// Erases the id.
void TextureIdMapRemove(TextureID texture);
/// Live entries.
size_t TextureIdMapSize();
