/*
 * Builds a hash index over the common-string block at start-up and uses it to store names without
 * allocating. A name that matches a string in the block becomes a pointer into the block; other
 * names get a heap copy shared through an atomic count. Release, Assign and CopyFrom tell the two
 * kinds apart by address alone, so header arithmetic must only follow a failed
 * IsCommonStringPointer test. While the table is absent, names outside the block fall back to heap
 * copies.
 */
#include "Runtime/Core/Strings/CommonString.h"

#include <cstring>
#include <new>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Runtime/StartupCallbacks.h"

// The initializers are constant expressions, so the array is filled before dynamic initialization
// runs. Entry [1] is a bound for range checks and must not be dereferenced.
const char* const kCommonStringReferences[34] = {
    kCommonStringBuffer,         kCommonStringBuffer + kCommonStringBufferSize,
    CommonString::Array,         CommonString::bool_,
    CommonString::char_,         CommonString::ColorRGBA,
    CommonString::double_,       CommonString::first,
    CommonString::float_,        CommonString::int_,
    CommonString::map,           CommonString::pair,
    CommonString::PPtr_Material, CommonString::PPtr_Object,
    CommonString::PPtr_Sprite,   CommonString::Quaternionf,
    CommonString::Rectf,         CommonString::second,
    CommonString::set,           CommonString::SInt16,
    CommonString::SInt32,        CommonString::SInt64,
    CommonString::SInt8,         CommonString::string,
    CommonString::UInt16,        CommonString::UInt32,
    CommonString::UInt64,        CommonString::UInt8,
    CommonString::unsigned_int,  CommonString::vector,
    CommonString::Vector2f,      CommonString::Vector3f,
    CommonString::Vector4f,      CommonString::Empty,
};

namespace {

constexpr int kBucketCount = 19;

// Keeps the full hash beside the text, so a lookup runs strcmp only when the hashes agree. The
// text points into the constant block and is not owned.
struct CommonStringEntry {
  uint32_t hash;
  const char* text;
};

}  // namespace

struct CommonStringTable {
  dynamic_array<CommonStringEntry>* buckets;  // kBucketCount arrays in one allocation
};

static CommonStringTable* g_CommonStringTable = nullptr;

uint32_t CommonStringHash(const char* text) {
  uint32_t h = 0;
  for (const char* p = text; *p; ++p) {
    // The sign extension matters: a byte of 0x80 or above subtracts from the hash instead of
    // adding to it.
    h = (h << 4) + uint32_t(int32_t(static_cast<signed char>(*p)));
    // The top four bits are folded into bits 4 to 7 and then cleared, so the result stays below
    // 2^28. For "int": 0x69, then 0x6FE, then 0x7054, which is 28756 and falls in bucket 28756 %
    // 19 = 9.
    uint32_t g = h & 0xF0000000u;
    if (g != 0) h ^= g >> 24;
    h &= ~g;
  }
  return h;
}

static void BuildCommonStringTable(void*) {
  // A second call keeps the existing table.
  if (g_CommonStringTable) return;
  auto* table = NewWithLabel<CommonStringTable>(kMemString);
  void* storage =
      AllocateMemory(sizeof(dynamic_array<CommonStringEntry>) * kBucketCount, kMemString, 16, __FILE__, __LINE__);
  table->buckets = static_cast<dynamic_array<CommonStringEntry>*>(storage);
  // The storage is raw memory, so each array is constructed in place and later needs its explicit
  // destructor call.
  for (int i = 0; i < kBucketCount; ++i) new (&table->buckets[i]) dynamic_array<CommonStringEntry>(kMemString);
  const char* end = kCommonStringBuffer + kCommonStringBufferSize;
  // Stepping by strlen + 1 skips the terminator. The last string has length 0 and still advances
  // one byte, which lands exactly on the end.
  for (const char* p = kCommonStringBuffer; p < end; p += strlen(p) + 1) {
    uint32_t h = CommonStringHash(p);
    table->buckets[h % kBucketCount].push_back(CommonStringEntry{h, p});
  }
  for (int i = 0; i < kBucketCount; ++i) table->buckets[i].shrink_to_fit();
  // Published only once the buckets are complete.
  g_CommonStringTable = table;
}

static void DestroyCommonStringTable(void*) {
  CommonStringTable* table = g_CommonStringTable;
  if (!table) return;
  // Lookups see no table from here on. Names that already point into the block stay valid, because
  // the table never owned those characters.
  g_CommonStringTable = nullptr;
  for (int i = 0; i < kBucketCount; ++i) table->buckets[i].~dynamic_array<CommonStringEntry>();
  FreeMemory(table->buckets, kMemString);
  DeleteWithLabel(table, kMemString);
}

static StartupCallbackRegistration g_CommonStringTableRegistration(&BuildCommonStringTable, &DestroyCommonStringTable,
                                                                   0);

const CommonStringTable* GetCommonStringTable() { return g_CommonStringTable; }

const char* GetCommonStringInTable(const CommonStringTable* table, const char* text) {
  if (!text) return nullptr;
  // Tested before the table, so pointers into the block resolve even while no table exists.
  if (IsCommonStringPointer(text)) return text;
  if (!table) return nullptr;
  uint32_t h = CommonStringHash(text);
  const dynamic_array<CommonStringEntry>& bucket = table->buckets[h % kBucketCount];
  for (const CommonStringEntry& e : bucket)
    if (e.hash == h && strcmp(e.text, text) == 0) return e.text;
  return nullptr;
}

// Heap names: [uint32 header][characters][0]; the text pointer points after the header.
static uint32_t* HeaderOf(const char* text) {
  return reinterpret_cast<uint32_t*>(const_cast<char*>(text) - sizeof(uint32_t));
}

void SharedNameString::Release() {
  if (m_Text && !IsCommonStringPointer(m_Text)) {
    uint32_t* header = HeaderOf(m_Text);
    // Subtracting 1 from the whole word touches only the count half, and the same atomic result
    // supplies the label for the free, so the header is not read again after the count drops.
    uint32_t after = __atomic_sub_fetch(header, 1u, __ATOMIC_SEQ_CST);
    if ((after & 0xFFFFu) == 0) FreeMemory(header, MemoryLabel(after >> 16));
  }
  m_Text = nullptr;
}

void SharedNameString::Assign(const char* text, MemoryLabel label) {
  if (!text) text = "";
  // Take the common copy (or the new heap copy) before releasing, so a text that points into
  // this very name stays readable.
  const char* common = GetCommonStringInTable(GetCommonStringTable(), text);
  if (common) {
    Release();
    m_Text = common;
    return;
  }
  size_t length = strlen(text);
  // Four header bytes, the characters and the terminator: a text of 6 characters takes 11 bytes.
  char* block = static_cast<char*>(AllocateMemory(length + 5, label, 16, __FILE__, __LINE__));
  uint32_t header = (uint32_t(label) << 16) | 1u;
  memcpy(block, &header, sizeof header);
  memcpy(block + 4, text, length);
  block[4 + length] = 0;
  Release();
  m_Text = block + 4;
}

void SharedNameString::CopyFrom(const SharedNameString& other) {
  const char* text = other.m_Text;
  // The new reference is taken before the old one is dropped. If both names share one text, its
  // count therefore cannot reach zero in between.
  if (text && !IsCommonStringPointer(text)) __atomic_add_fetch(HeaderOf(text), 1u, __ATOMIC_SEQ_CST);
  Release();
  m_Text = text ? text : CommonString::Empty;
}

uint32_t SharedNameString::GetReferenceCount() const {
  if (!m_Text || IsCommonStringPointer(m_Text)) return 0;
  return __atomic_load_n(HeaderOf(m_Text), __ATOMIC_SEQ_CST) & 0xFFFFu;
}
