/*
 * Holds a NUL-terminated text in a union of a heap pointer and a character buffer, where the
 * capacity value alone tells which of the two is live. Appending, inserting and erasing go through
 * replace and MakeRoom, which shift the tail within the current storage or build the new text in a
 * bigger block. Searches and comparisons run on a string_view of the text, so strings of different
 * labels compare and hash alike. An edit that moves the text invalidates pointers, iterators and
 * views taken before it.
 */
#pragma once
// The engine's labelled byte strings. Texts of up to 22 characters live inside the string
// object; longer ones live in heap storage of the string type's memory label, in blocks that
// are multiples of 16 bytes and count the terminating NUL. Growth at least doubles the
// capacity. The interface follows std::string so that code can move between the two.
//
//   CoreString    - label String: owned engine texts (names, paths, settings).
//   ScratchString - label TempAlloc: texts that die within the current operation on the
//                   current thread (the calling thread's temporary allocator serves them).

#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <type_traits>

#include "Runtime/Core/Memory/MemoryManager.h"

/// Heap storage of one string type: a memory label and 16-byte alignment.
template <MemoryLabel Label>
struct LabelledStringStorage {
  static constexpr MemoryLabel kLabel = Label;
  static char* Allocate(size_t bytes) {
    return static_cast<char*>(AllocateMemory(bytes, Label, 16, __FILE__, __LINE__));
  }
  // Runs from the destructor and from noexcept moves, so it must not throw.
  static void Free(char* p) noexcept { FreeMemoryNoThrow(p, Label); }
};

// Declared ahead because the IsCoreString trait below names it.
template <class Storage>
class BasicCoreString;

namespace core_string_detail {
// Lets operator+ recognise an engine string of any label on its left side.
template <class T>
struct IsCoreString : std::false_type {};
template <class S>
struct IsCoreString<BasicCoreString<S>> : std::true_type {};

/// Types that read as a run of characters: std::string, std::string_view, C texts, engine
/// strings of any label.
template <class T>
concept StringLike = std::is_convertible_v<const T&, std::string_view>;

/// Like StringLike but not a C text, which the dedicated overloads take.
template <class T>
concept StringObject = StringLike<T> && !std::is_convertible_v<const T&, const char*>;
}  // namespace core_string_detail

// Between calls the text ends in a NUL at index m_Size, and m_Capacity equals kInPlaceCapacity
// exactly when the characters live inside the object. The size is stored, so a text may contain
// NUL characters of its own.
template <class Storage>
class BasicCoreString {
 public:
  using traits_type = std::char_traits<char>;
  using value_type = char;
  using size_type = size_t;
  using difference_type = ptrdiff_t;
  using reference = char&;
  using const_reference = const char&;
  using pointer = char*;
  using const_pointer = const char*;
  using iterator = char*;
  using const_iterator = const char*;
  using reverse_iterator = std::reverse_iterator<iterator>;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;

  // Means "not found" as a search result and "to the end" as a count.
  static constexpr size_t npos = static_cast<size_t>(-1);
  /// Characters stored inside the object before heap storage is taken.
  static constexpr size_t kInPlaceCapacity = 22;
  static constexpr MemoryLabel kLabel = Storage::kLabel;

  // --- construction ------------------------------------------------------------------------------
  BasicCoreString() noexcept { SetInPlaceEmpty(); }
  // A null pointer gives an empty string, where std::string would have undefined behaviour.
  BasicCoreString(const char* text) { InitFrom(text, text ? std::strlen(text) : 0); }
  BasicCoreString(const char* chars, size_t length) { InitFrom(chars, length); }
  BasicCoreString(size_t count, char c) {
    // The null source reserves the size and writes the terminator; the memset then fills the
    // characters.
    InitFrom(nullptr, count);
    std::memset(Data(), c, count);
  }
  // Needs first <= last. A reversed pair turns into a huge length and throws std::length_error.
  BasicCoreString(const char* first, const char* last) { InitFrom(first, static_cast<size_t>(last - first)); }
  /// From std::string, std::string_view or an engine string of another label.
  template <core_string_detail::StringObject T>
  BasicCoreString(const T& text) {
    std::string_view v(text);
    InitFrom(v.data(), v.size());
  }
  // Copies the characters but not the spare capacity, so a short text held in a large heap block
  // becomes an in-place copy.
  BasicCoreString(const BasicCoreString& other) { InitFrom(other.data(), other.size()); }
  BasicCoreString(BasicCoreString&& other) noexcept { TakeFrom(other); }
  BasicCoreString(const BasicCoreString& other, size_t pos, size_t count = npos) {
    // A position equal to the size is valid and gives an empty string; a larger one throws
    // std::out_of_range.
    std::string_view v = other.View().substr(other.CheckPos(pos, "BasicCoreString"));
    if (count < v.size()) v = v.substr(0, count);
    InitFrom(v.data(), v.size());
  }
  ~BasicCoreString() {
    if (IsOnHeap()) Storage::Free(m_Heap);
  }

  // --- assignment --------------------------------------------------------------------------------
  BasicCoreString& operator=(const BasicCoreString& other) {
    if (this != &other) assign(other.data(), other.size());
    return *this;
  }
  BasicCoreString& operator=(BasicCoreString&& other) noexcept {
    // Without this test a self-move would free the heap block and then adopt the freed pointer.
    if (this != &other) {
      if (IsOnHeap()) Storage::Free(m_Heap);
      TakeFrom(other);
    }
    return *this;
  }
  BasicCoreString& operator=(const char* text) { return assign(text); }
  // Gives a text of exactly one character, even when that character is NUL.
  BasicCoreString& operator=(char c) { return assign(1, c); }
  template <core_string_detail::StringObject T>
  BasicCoreString& operator=(const T& text) {
    return assign(std::string_view(text));
  }

  /// Reuses the storage when the text fits (the source may overlap it), else grows.
  BasicCoreString& assign(const char* chars, size_t length) {
    if (length <= capacity()) {
      char* d = Data();
      // Needs memmove, as the source may be a part of this text. The terminator goes in afterwards
      // because writing it first could overwrite a source character.
      if (length) std::memmove(d, chars, length);
      d[length] = '\0';
      m_Size = length;
      return *this;
    }
    // Too long for the current storage, so the whole text is replaced and replace handles growth.
    return replace(0, m_Size, chars, length);
  }
  BasicCoreString& assign(const char* text) { return assign(text, text ? std::strlen(text) : 0); }
  BasicCoreString& assign(std::string_view text) { return assign(text.data(), text.size()); }
  BasicCoreString& assign(size_t count, char c) {
    // Keeps the storage, so the append allocates only when count exceeds the current capacity.
    clear();
    return append(count, c);
  }
  BasicCoreString& assign(const char* first, const char* last) {
    return assign(first, static_cast<size_t>(last - first));
  }

  // --- size and storage --------------------------------------------------------------------------
  size_t size() const noexcept { return m_Size; }
  size_t length() const noexcept { return m_Size; }
  bool empty() const noexcept { return m_Size == 0; }
  /// Characters that fit without growing (the storage size minus the terminating NUL).
  size_t capacity() const noexcept { return m_Capacity; }
  // The margin of 32 leaves room for the terminator and for rounding up to 16, so the block size
  // stays within PTRDIFF_MAX.
  static constexpr size_t max_size() noexcept { return static_cast<size_t>(PTRDIFF_MAX) - 32; }
  /// True while the text lives inside the object.
  bool is_in_place() const noexcept { return !IsOnHeap(); }

  void reserve(size_t newCapacity) {
    // Never shrinks. A request for 40 characters takes a 48-byte block and gives a capacity of 47.
    if (newCapacity <= capacity()) return;
    if (newCapacity > max_size()) ThrowLength();
    Reallocate(newCapacity);
  }
  /// Moves the text back into the object, or into the smallest block that holds it.
  void shrink_to_fit() {
    if (!IsOnHeap()) return;
    if (m_Size <= kInPlaceCapacity) {
      // The pointer shares its bytes with the in-place buffer, so it must be saved before the copy
      // overwrites it.
      char* old = m_Heap;
      std::memcpy(m_InPlace, old, m_Size + 1);
      m_Capacity = kInPlaceCapacity;
      Storage::Free(old);
    } else if (StorageFor(m_Size) - 1 < m_Capacity) {
      // Runs only when a smaller block would do. A text of 40 characters needs 48 bytes, so it
      // moves out of a block of capacity 95 but stays in one of capacity 47.
      Reallocate(m_Size);
    }
  }
  // Keeps a heap block for reuse; shrink_to_fit gives it back.
  void clear() noexcept {
    m_Size = 0;
    Data()[0] = '\0';
  }
  // Shrinking only moves the terminator and keeps the capacity, while growing appends copies of c
  // and may move the text.
  void resize(size_t count, char c = '\0') {
    if (count <= m_Size) {
      m_Size = count;
      Data()[count] = '\0';
    } else {
      append(count - m_Size, c);
    }
  }
  // Three moves that allocate nothing. Heap blocks change owner, but in-place characters are
  // copied, so pointers to them stay with the object and not with the text.
  void swap(BasicCoreString& other) noexcept {
    BasicCoreString tmp(static_cast<BasicCoreString&&>(other));
    other = static_cast<BasicCoreString&&>(*this);
    *this = static_cast<BasicCoreString&&>(tmp);
  }

  // --- access ------------------------------------------------------------------------------------
  const char* c_str() const noexcept { return Data(); }
  const char* data() const noexcept { return Data(); }
  char* data() noexcept { return Data(); }
  // Unchecked. Index size() reads the terminator, which must not be overwritten with another
  // character.
  char& operator[](size_t i) noexcept { return Data()[i]; }
  const char& operator[](size_t i) const noexcept { return Data()[i]; }
  char& at(size_t i) {
    if (i >= m_Size) throw std::out_of_range("BasicCoreString::at");
    return Data()[i];
  }
  const char& at(size_t i) const {
    if (i >= m_Size) throw std::out_of_range("BasicCoreString::at");
    return Data()[i];
  }
  char& front() noexcept { return Data()[0]; }
  const char& front() const noexcept { return Data()[0]; }
  // The text must not be empty, because m_Size - 1 would wrap around.
  char& back() noexcept { return Data()[m_Size - 1]; }
  const char& back() const noexcept { return Data()[m_Size - 1]; }

  // Iterators are plain pointers into the current storage. Growth, shrink_to_fit or a move to
  // another object can leave them dangling.
  iterator begin() noexcept { return Data(); }
  iterator end() noexcept { return Data() + m_Size; }
  const_iterator begin() const noexcept { return Data(); }
  const_iterator end() const noexcept { return Data() + m_Size; }
  const_iterator cbegin() const noexcept { return begin(); }
  const_iterator cend() const noexcept { return end(); }
  reverse_iterator rbegin() noexcept { return reverse_iterator(end()); }
  reverse_iterator rend() noexcept { return reverse_iterator(begin()); }
  const_reverse_iterator rbegin() const noexcept { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const noexcept { return const_reverse_iterator(begin()); }

  // This conversion makes engine strings satisfy StringLike and StringObject, which lets one label
  // accept the text of another. The view does not own the characters.
  operator std::string_view() const noexcept { return View(); }

  // --- editing -----------------------------------------------------------------------------------
  BasicCoreString& append(const char* chars, size_t length) { return replace(m_Size, 0, chars, length); }
  // A null pointer appends nothing.
  BasicCoreString& append(const char* text) { return append(text, text ? std::strlen(text) : 0); }
  BasicCoreString& append(std::string_view text) { return append(text.data(), text.size()); }
  BasicCoreString& append(std::string_view text, size_t pos, size_t count = npos) {
    // Checked here so that the exception names append; the count is clipped by substr.
    if (pos > text.size()) throw std::out_of_range("BasicCoreString::append");
    return append(text.substr(pos, count));
  }
  BasicCoreString& append(size_t count, char c) { return replace(m_Size, 0, count, c); }
  BasicCoreString& append(const char* first, const char* last) {
    return append(first, static_cast<size_t>(last - first));
  }
  BasicCoreString& operator+=(const char* text) { return append(text); }
  BasicCoreString& operator+=(char c) { return append(1, c); }
  BasicCoreString& operator+=(std::string_view text) { return append(text); }
  BasicCoreString& operator+=(const BasicCoreString& text) { return append(text.data(), text.size()); }
  template <core_string_detail::StringObject T>
  BasicCoreString& operator+=(const T& text) {
    return append(std::string_view(text));
  }
  void push_back(char c) { append(1, c); }
  // The text must not be empty, since the size would wrap below zero. The capacity does not
  // change.
  void pop_back() noexcept {
    --m_Size;
    Data()[m_Size] = '\0';
  }

  BasicCoreString& insert(size_t pos, const char* chars, size_t length) {
    // Inserting is a replacement of zero characters. The position is checked first so that the
    // exception names insert; pos == size() appends.
    return replace(CheckPos(pos, "insert"), 0, chars, length);
  }
  BasicCoreString& insert(size_t pos, const char* text) { return insert(pos, text, text ? std::strlen(text) : 0); }
  BasicCoreString& insert(size_t pos, std::string_view text) { return insert(pos, text.data(), text.size()); }
  BasicCoreString& insert(size_t pos, size_t count, char c) { return replace(CheckPos(pos, "insert"), 0, count, c); }
  iterator insert(const_iterator where, char c) {
    // Kept as an index because replace may move the text to another block, after which the old
    // iterator is useless.
    size_t pos = static_cast<size_t>(where - begin());
    replace(pos, 0, 1, c);
    return begin() + pos;
  }

  BasicCoreString& erase(size_t pos = 0, size_t count = npos) {
    // The default count runs far past the end and is clipped by replace. The null source is never
    // read, as its length is 0.
    return replace(CheckPos(pos, "erase"), count, static_cast<const char*>(nullptr), 0);
  }
  iterator erase(const_iterator where) {
    // Passing end() gives pos == size(), which erases nothing.
    size_t pos = static_cast<size_t>(where - begin());
    erase(pos, 1);
    return begin() + pos;
  }
  iterator erase(const_iterator first, const_iterator last) {
    size_t pos = static_cast<size_t>(first - begin());
    erase(pos, static_cast<size_t>(last - first));
    return begin() + pos;
  }

  /// Replaces `count` characters at `pos` (clipped to the text) with `length` characters,
  /// which may come from this string itself.
  BasicCoreString& replace(size_t pos, size_t count, const char* chars, size_t length) {
    // Must come before the clipping below, where m_Size - pos would wrap for a position past the
    // end.
    CheckPos(pos, "replace");
    // Comparing with the remaining length avoids computing pos + count, which could overflow when
    // count is npos.
    if (count > m_Size - pos) count = m_Size - pos;
    if (length && Overlaps(chars)) {
      // Moving the tail, or leaving the in-place buffer, would disturb the source.
      BasicCoreString copy(chars, length);
      // Recurses once at most, because the copy has storage of its own and no longer overlaps this
      // text.
      return replace(pos, count, copy.data(), length);
    }
    char* oldStorage = nullptr;
    char* gap = MakeRoom(pos, count, length, &oldStorage);
    if (length) std::memcpy(gap, chars, length);
    // Null when the text stayed where it was or came out of the in-place buffer, so there is
    // nothing to free.
    if (oldStorage) Storage::Free(oldStorage);
    return *this;
  }
  BasicCoreString& replace(size_t pos, size_t count, std::string_view text) {
    return replace(pos, count, text.data(), text.size());
  }
  BasicCoreString& replace(size_t pos, size_t count, const char* text) {
    return replace(pos, count, text, text ? std::strlen(text) : 0);
  }
  // The fill is a single value passed by copy, so this form needs no overlap test.
  BasicCoreString& replace(size_t pos, size_t count, size_t fillCount, char c) {
    CheckPos(pos, "replace");
    if (count > m_Size - pos) count = m_Size - pos;
    char* oldStorage = nullptr;
    char* gap = MakeRoom(pos, count, fillCount, &oldStorage);
    if (fillCount) std::memset(gap, c, fillCount);
    if (oldStorage) Storage::Free(oldStorage);
    return *this;
  }

  // --- queries -----------------------------------------------------------------------------------
  BasicCoreString substr(size_t pos = 0, size_t count = npos) const {
    // The count is clipped to the text, and the result owns its characters under the same label.
    return BasicCoreString(View().substr(CheckPos(pos, "substr"), count));
  }
  // Writes no terminator and returns the number of characters copied, which is less than count
  // near the end of the text.
  size_t copy(char* dest, size_t count, size_t pos = 0) const {
    return View().copy(dest, count, CheckPos(pos, "copy"));
  }

  // The searches forward to string_view and return npos when nothing matches. C texts passed to
  // them must not be null, unlike those given to the constructors.
  size_t find(std::string_view s, size_t pos = 0) const noexcept { return View().find(s, pos); }
  size_t find(const char* s, size_t pos, size_t n) const noexcept { return View().find(s, pos, n); }
  size_t find(const char* s, size_t pos = 0) const noexcept { return View().find(s, pos); }
  size_t find(char c, size_t pos = 0) const noexcept { return View().find(c, pos); }
  size_t rfind(std::string_view s, size_t pos = npos) const noexcept { return View().rfind(s, pos); }
  size_t rfind(const char* s, size_t pos = npos) const noexcept { return View().rfind(s, pos); }
  size_t rfind(char c, size_t pos = npos) const noexcept { return View().rfind(c, pos); }
  // Matches any single character of the set s, not s as a whole.
  size_t find_first_of(std::string_view s, size_t pos = 0) const noexcept { return View().find_first_of(s, pos); }
  size_t find_first_of(const char* s, size_t pos = 0) const noexcept { return View().find_first_of(s, pos); }
  size_t find_first_of(char c, size_t pos = 0) const noexcept { return View().find_first_of(c, pos); }
  size_t find_last_of(std::string_view s, size_t pos = npos) const noexcept { return View().find_last_of(s, pos); }
  size_t find_last_of(const char* s, size_t pos = npos) const noexcept { return View().find_last_of(s, pos); }
  size_t find_last_of(char c, size_t pos = npos) const noexcept { return View().find_last_of(c, pos); }
  // Finds the first character outside the set, which suits skipping leading blanks; npos means
  // that no such character exists from pos on.
  size_t find_first_not_of(std::string_view s, size_t pos = 0) const noexcept {
    return View().find_first_not_of(s, pos);
  }
  size_t find_first_not_of(const char* s, size_t pos = 0) const noexcept { return View().find_first_not_of(s, pos); }
  size_t find_first_not_of(char c, size_t pos = 0) const noexcept { return View().find_first_not_of(c, pos); }
  size_t find_last_not_of(std::string_view s, size_t pos = npos) const noexcept {
    return View().find_last_not_of(s, pos);
  }
  size_t find_last_not_of(const char* s, size_t pos = npos) const noexcept { return View().find_last_not_of(s, pos); }
  size_t find_last_not_of(char c, size_t pos = npos) const noexcept { return View().find_last_not_of(c, pos); }

  // Compares characters as unsigned bytes, and a proper prefix sorts first: "abc" comes before
  // "abcd".
  int compare(std::string_view other) const noexcept { return View().compare(other); }
  int compare(const char* other) const noexcept { return View().compare(other); }
  int compare(size_t pos, size_t count, std::string_view other) const {
    // Only this text is cut to pos and count; the other one takes part in full.
    return View().substr(CheckPos(pos, "compare"), count).compare(other);
  }
  bool starts_with(std::string_view prefix) const noexcept { return View().starts_with(prefix); }
  bool starts_with(char c) const noexcept { return View().starts_with(c); }
  bool ends_with(std::string_view suffix) const noexcept { return View().ends_with(suffix); }
  bool ends_with(char c) const noexcept { return View().ends_with(c); }
  // An empty s counts as contained.
  bool contains(std::string_view s) const noexcept { return View().find(s) != npos; }
  bool contains(char c) const noexcept { return View().find(c) != npos; }

  // --- operators ---------------------------------------------------------------------------------
  template <core_string_detail::StringLike T>
  friend bool operator==(const BasicCoreString& a, const T& b) noexcept {
    // Compares sizes as well as characters. A C text on the other side ends at its first NUL, so
    // it cannot equal a text with an embedded one. C++20 also derives != and the swapped operand
    // order from this operator.
    return a.View() == std::string_view(b);
  }
  template <core_string_detail::StringLike T>
  friend std::strong_ordering operator<=>(const BasicCoreString& a, const T& b) noexcept {
    return a.View() <=> std::string_view(b);
  }

  template <core_string_detail::StringLike T>
  friend BasicCoreString operator+(const BasicCoreString& a, const T& b) {
    std::string_view v(b);
    BasicCoreString r;
    // Reserving the full length first means the two appends never reallocate.
    r.reserve(a.size() + v.size());
    r.append(a.data(), a.size()).append(v);
    return r;
  }
  // Without the constraint, adding two engine strings would match this overload and the one above
  // equally well and be ambiguous. With it, the left operand decides the label of the result.
  template <core_string_detail::StringLike T>
  requires(!core_string_detail::IsCoreString<T>::value) friend BasicCoreString operator+(const T& a,
                                                                                         const BasicCoreString& b) {
    std::string_view v(a);
    BasicCoreString r;
    r.reserve(v.size() + b.size());
    r.append(v).append(b.data(), b.size());
    return r;
  }
  friend BasicCoreString operator+(const BasicCoreString& a, char c) {
    BasicCoreString r;
    r.reserve(a.size() + 1);
    r.append(a.data(), a.size()).append(1, c);
    return r;
  }
  friend BasicCoreString operator+(char c, const BasicCoreString& b) {
    BasicCoreString r;
    r.reserve(b.size() + 1);
    r.append(1, c).append(b.data(), b.size());
    return r;
  }

 private:
  // Adding 15 and clearing the low four bits rounds up: 24 becomes 32, while 32 stays 32.
  static size_t RoundUp16(size_t n) { return (n + 15) & ~static_cast<size_t>(15); }
  /// Heap block size for a text of `length` characters: room for the NUL, multiple of 16.
  static size_t StorageFor(size_t length) { return RoundUp16(length + 1); }
  [[noreturn]] static void ThrowLength() { throw std::length_error("BasicCoreString: length beyond storage"); }

  // Heap capacities are always 15 modulo 16, so the in-place capacity 22 marks the mode.
  bool IsOnHeap() const noexcept { return m_Capacity != kInPlaceCapacity; }
  // Every access picks the live union member through m_Capacity, so the union and the capacity
  // have to change together.
  char* Data() noexcept { return IsOnHeap() ? m_Heap : m_InPlace; }
  const char* Data() const noexcept { return IsOnHeap() ? m_Heap : m_InPlace; }
  std::string_view View() const noexcept { return std::string_view(Data(), m_Size); }

  size_t CheckPos(size_t pos, const char* what) const {
    // The end position is allowed, since inserting or taking an empty part there is meaningful.
    if (pos > m_Size) throw std::out_of_range(what);
    return pos;
  }
  bool Overlaps(const char* p) const noexcept {
    const char* d = Data();
    // std::less gives a total order even for pointers into unrelated objects, which the built-in <
    // does not promise. The range includes the terminator.
    return !std::less<const char*>()(p, d) && std::less<const char*>()(p, d + m_Size + 1);
  }

  // Overwrites the union without freeing it. A heap block must already have been freed or handed
  // to another owner.
  void SetInPlaceEmpty() noexcept {
    m_Capacity = kInPlaceCapacity;
    m_Size = 0;
    m_InPlace[0] = '\0';
  }
  /// Up to 22 characters in place, longer texts in a block rounded up to 16 bytes.
  /// A null source leaves the characters for the caller to fill.
  void InitFrom(const char* chars, size_t length) {
    if (length <= kInPlaceCapacity) {
      m_Capacity = kInPlaceCapacity;
      if (chars && length) std::memcpy(m_InPlace, chars, length);
      m_InPlace[length] = '\0';
    } else {
      if (length > max_size()) ThrowLength();
      size_t storage = StorageFor(length);
      m_Heap = Storage::Allocate(storage);
      // The capacity leaves out the terminator: a text of 23 characters takes 32 bytes and gets
      // capacity 31.
      m_Capacity = storage - 1;
      if (chars) std::memcpy(m_Heap, chars, length);
      m_Heap[length] = '\0';
    }
    m_Size = length;
  }
  // Frees nothing of its own, so an assigning caller must release its heap block first.
  void TakeFrom(BasicCoreString& other) noexcept {
    m_Size = other.m_Size;
    m_Capacity = other.m_Capacity;
    if (other.IsOnHeap())
      m_Heap = other.m_Heap;
    else
      std::memcpy(m_InPlace, other.m_InPlace, other.m_Size + 1);
    // Leaves the source empty but usable, and stops its destructor from freeing the block that has
    // just changed hands.
    other.SetInPlaceEmpty();
  }
  /// Moves the text into a fresh block of at least `newCapacity` characters.
  void Reallocate(size_t newCapacity) {
    // The new capacity must be at least m_Size, because the whole text and its terminator are
    // copied over.
    size_t storage = StorageFor(newCapacity);
    char* p = Storage::Allocate(storage);
    std::memcpy(p, Data(), m_Size + 1);
    // Tests the old mode, so it has to precede the writes to m_Heap and m_Capacity.
    if (IsOnHeap()) Storage::Free(m_Heap);
    m_Heap = p;
    m_Capacity = storage - 1;
  }
  /// Rearranges the text so that `inserted` characters replace `removed` at `pos` and
  /// returns where they go. When the text has to grow it moves to a block of at least twice
  /// the capacity; the old heap block comes back through `oldStorage` for the caller to free
  /// once the inserted characters are written.
  char* MakeRoom(size_t pos, size_t removed, size_t inserted, char** oldStorage) {
    const size_t oldSize = m_Size;
    // Relies on the caller having clipped pos and removed to the text; otherwise this subtraction
    // would wrap.
    const size_t tail = oldSize - pos - removed;
    // Written as a subtraction because adding the lengths first could overflow before the
    // comparison.
    if (inserted > max_size() - (oldSize - removed)) ThrowLength();
    const size_t newSize = oldSize - removed + inserted;
    char* d = Data();
    if (newSize <= capacity()) {
      // Replacing 5 characters at position 0 of an 11-character text with 2 moves the 6-character
      // tail from index 5 to index 2 and gives size 8. The ranges may overlap, hence memmove.
      if (inserted != removed && tail) std::memmove(d + pos + inserted, d + pos + removed, tail);
      d[newSize] = '\0';
      m_Size = newSize;
      return d + pos;
    }
    // Outgrowing the in-place buffer asks for 44 characters and gets a 48-byte block of capacity
    // 47; the next step asks for 94 and gets 95. Close to the limit the doubling is capped so that
    // it cannot overflow.
    size_t newCapacity = capacity() > max_size() / 2 ? max_size() : capacity() * 2;
    if (newCapacity < newSize) newCapacity = newSize;
    size_t storage = StorageFor(newCapacity);
    char* p = Storage::Allocate(storage);
    // Only the parts before and after the removed range are copied, leaving a gap of `inserted`
    // characters for the caller to fill.
    std::memcpy(p, d, pos);
    std::memcpy(p + pos + inserted, d + pos + removed, tail);
    p[newSize] = '\0';
    *oldStorage = IsOnHeap() ? m_Heap : nullptr;
    // Overwrites the first bytes of the in-place buffer, so the old characters must have been
    // copied out by now.
    m_Heap = p;
    m_Capacity = storage - 1;
    m_Size = newSize;
    return p + pos;
  }

  // The extra byte holds the terminator of a full 22-character text.
  union {
    char* m_Heap;
    char m_InPlace[kInPlaceCapacity + 1];
  };
  size_t m_Size;
  // Doubles as the mode flag: 22 means in place, any other value means m_Heap is live and owned.
  size_t m_Capacity;
};

using CoreString = BasicCoreString<LabelledStringStorage<kMemString>>;
using ScratchString = BasicCoreString<LabelledStringStorage<kMemTempAlloc>>;

// Hashes the characters only, so equal texts give equal hashes whatever their label or storage
// mode, and the same value as std::string_view.
template <class S>
struct std::hash<BasicCoreString<S>> {
  size_t operator()(const BasicCoreString<S>& s) const noexcept {
    return std::hash<std::string_view>()(std::string_view(s));
  }
};
