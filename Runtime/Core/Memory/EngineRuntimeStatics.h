#pragma once
// The process-wide records that the core keeps as runtime statics for other subsystems: the
// list of wind zones and the application-information record.

#include <cstdint>

#include "Runtime/Core/Strings/CoreString.h"

/// A link of an intrusive circular doubly linked list; a lone node points at itself.
struct ListNode {
  ListNode* m_Next = this;
  ListNode* m_Prev = this;

  bool IsInList() const { return m_Next != this; }
  /// Inserts this node right before `position`.
  void InsertBefore(ListNode& position) {
    m_Next = &position;
    m_Prev = position.m_Prev;
    position.m_Prev->m_Next = this;
    position.m_Prev = this;
  }
  void Unlink() {
    m_Prev->m_Next = m_Next;
    m_Next->m_Prev = m_Prev;
    m_Next = m_Prev = this;
  }
};

/// The head of an intrusive list. Destroying it unlinks every node, clearing each node's links.
struct IntrusiveList {
  ListNode m_Head;

  IntrusiveList() = default;
  IntrusiveList(const IntrusiveList&) = delete;
  IntrusiveList& operator=(const IntrusiveList&) = delete;
  ~IntrusiveList() {
    while (m_Head.IsInList()) {
      ListNode* node = m_Head.m_Next;
      node->Unlink();
      node->m_Next = node->m_Prev = nullptr;
    }
  }

  bool empty() const { return !m_Head.IsInList(); }
  void push_back(ListNode& node) { node.InsertBefore(m_Head); }
};

using WindZoneList = IntrusiveList;

/// The wind zones of the scene (created under label Physics when the start-up callbacks run);
/// no component of this system adds to it, so readers find it empty.
WindZoneList& GetWindZoneList();

/// What the platform layer's application queries read (created zero-filled under label
/// Manager when the start-up callbacks run).
struct ApplicationInfoRecord {
  CoreString m_BundleIdentifier;
  CoreString m_BundleVersion;
  int32_t m_InstallMode = 0;  // 0 until determined
  int32_t m_Reserved = 0;
};

ApplicationInfoRecord& GetApplicationInfoRecord();
