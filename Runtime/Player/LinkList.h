#pragma once
// Two-way links between objects, recorded at both ends so that either side can go away without
// leaving the other pointing at it. A LinkList holds any number of links, a LinkSlot at most one;
// each end knows where the other stores the link, so removal is constant time.

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"

class LinkSlot;

class LinkList {
 public:
  /// One link: the other end (a list or a slot) and the link's position there (-1 for a slot).
  struct Entry {
    void* other;
    int32_t position;
  };

  LinkList() = default;
  ~LinkList() { UnlinkAll(); }
  LinkList(const LinkList&) = delete;
  LinkList& operator=(const LinkList&) = delete;

  /// Moves the last entry into the index and repairs its back-reference, then shortens the list.
  void RemoveAt(int32_t index);
  /// Links both lists to each other.
  void LinkBoth(LinkList& other);
  /// Takes every link out at its other end too, then frees the entries.
  void UnlinkAll();

  int32_t GetCount() const { return int32_t(m_Entries.size()); }
  const Entry& GetEntry(int32_t index) const { return m_Entries[size_t(index)]; }

 private:
  friend class LinkSlot;
  void Append(void* other, int32_t position);
  void RepairBackReference(int32_t index);

  dynamic_array<Entry> m_Entries = dynamic_array<Entry>(kMemDefault);
};

class LinkSlot {
 public:
  LinkSlot() = default;
  ~LinkSlot() { Unlink(); }
  LinkSlot(const LinkSlot&) = delete;
  LinkSlot& operator=(const LinkSlot&) = delete;

  /// Unlinks from the current list (if any), then links to the given one.
  void LinkTo(LinkList& list);
  void Unlink();

  LinkList* GetList() const { return m_List; }
  int32_t GetPosition() const { return m_Position; }

 private:
  friend class LinkList;
  LinkList* m_List = nullptr;
  int32_t m_Position = -1;
};
