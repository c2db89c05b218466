#include "Runtime/Player/LinkList.h"

void LinkList::Append(void* other, int32_t position) {
  if (m_Entries.size() == m_Entries.capacity()) m_Entries.reserve(m_Entries.empty() ? 1 : m_Entries.size() * 2);
  m_Entries.push_back(Entry{other, position});
}

void LinkList::RepairBackReference(int32_t index) {
  const Entry& entry = m_Entries[size_t(index)];
  if (entry.position == -1)
    static_cast<LinkSlot*>(entry.other)->m_Position = index;
  else
    static_cast<LinkList*>(entry.other)->m_Entries[size_t(entry.position)].position = index;
}

void LinkList::RemoveAt(int32_t index) {
  const int32_t last = int32_t(m_Entries.size()) - 1;
  if (index != last) {
    m_Entries[size_t(index)] = m_Entries[size_t(last)];
    RepairBackReference(index);
  }
  m_Entries.pop_back();
}

void LinkList::LinkBoth(LinkList& other) {
  const int32_t thisCount = GetCount();
  const int32_t otherCount = other.GetCount();
  Append(&other, otherCount);
  other.Append(this, thisCount);
}

void LinkList::UnlinkAll() {
  // A removal at the other end may repair the position of a later entry of this list; each entry
  // is read only when the walk reaches it, so it is read repaired.
  for (const Entry& entry : m_Entries) {
    if (entry.position == -1) {
      LinkSlot* slot = static_cast<LinkSlot*>(entry.other);
      slot->m_List = nullptr;
      slot->m_Position = -1;
    } else {
      static_cast<LinkList*>(entry.other)->RemoveAt(entry.position);
    }
  }
  m_Entries.clear_dealloc();
}

void LinkSlot::LinkTo(LinkList& list) {
  Unlink();
  m_List = &list;
  m_Position = list.GetCount();
  list.Append(this, -1);
}

void LinkSlot::Unlink() {
  if (!m_List) return;
  m_List->RemoveAt(m_Position);
  m_List = nullptr;
  m_Position = -1;
}
