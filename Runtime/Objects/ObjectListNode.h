#pragma once
// Intrusive circular doubly linked lists of objects: the node lives inside the object, so
// linking and unlinking allocate nothing and an object knows whether it is linked. Used for
// the global game-object lists, the scene root lists of transforms and the behaviour lists.
//
// A list head is a node whose owner is null and which points to itself when empty; a node
// that is in no list has null links. Nodes are appended at the tail.

#include <cstddef>

template <class T>
class ObjectListNode {
 public:
  explicit ObjectListNode(T* owner = nullptr) : m_Owner(owner) {}
  ~ObjectListNode() { RemoveFromList(); }
  ObjectListNode(const ObjectListNode&) = delete;
  ObjectListNode& operator=(const ObjectListNode&) = delete;

  T* GetOwner() const { return m_Owner; }
  void SetOwner(T* owner) { m_Owner = owner; }
  ObjectListNode* GetNext() const { return m_Next; }
  ObjectListNode* GetPrev() const { return m_Prev; }
  bool IsInList() const { return m_Next != nullptr; }

  /// Unlinks the node; nothing when it is in no list.
  void RemoveFromList() {
    if (!m_Next) return;
    m_Prev->m_Next = m_Next;
    m_Next->m_Prev = m_Prev;
    m_Prev = m_Next = nullptr;
  }
  /// Links the node (unlinked first) just before `position`.
  void InsertBefore(ObjectListNode& position) {
    RemoveFromList();
    m_Next = &position;
    m_Prev = position.m_Prev;
    position.m_Prev->m_Next = this;
    position.m_Prev = this;
  }

 private:
  template <class>
  friend class ObjectList;
  T* m_Owner;
  ObjectListNode* m_Prev = nullptr;
  ObjectListNode* m_Next = nullptr;
};

template <class T>
class ObjectList {
 public:
  using Node = ObjectListNode<T>;

  ObjectList() { m_Root.m_Prev = m_Root.m_Next = &m_Root; }
  /// Unlinks every node still in the list, so their owners never point at a freed head.
  ~ObjectList() { Clear(); }
  ObjectList(const ObjectList&) = delete;
  ObjectList& operator=(const ObjectList&) = delete;

  bool empty() const { return m_Root.m_Next == &m_Root; }
  Node* First() { return empty() ? nullptr : m_Root.m_Next; }
  const Node* Root() const { return &m_Root; }
  Node* Root() { return &m_Root; }
  /// The node after `node`, or null at the end.
  Node* Next(Node* node) { return node->m_Next == &m_Root ? nullptr : node->m_Next; }

  void push_back(Node& node) { node.InsertBefore(m_Root); }
  void push_front(Node& node) { node.InsertBefore(*m_Root.m_Next); }
  /// Removes and returns the first node; null when empty.
  Node* PopFront() {
    if (empty()) return nullptr;
    Node* node = m_Root.m_Next;
    node->RemoveFromList();
    return node;
  }
  /// Moves every node of `other` to the tail of this list, keeping their order.
  void SpliceBack(ObjectList& other) {
    if (other.empty()) return;
    Node* first = other.m_Root.m_Next;
    Node* last = other.m_Root.m_Prev;
    other.m_Root.m_Prev = other.m_Root.m_Next = &other.m_Root;
    first->m_Prev = m_Root.m_Prev;
    m_Root.m_Prev->m_Next = first;
    last->m_Next = &m_Root;
    m_Root.m_Prev = last;
  }
  void Clear() {
    while (PopFront()) {
    }
  }
  size_t size() const {
    size_t n = 0;
    for (const Node* p = m_Root.m_Next; p != &m_Root; p = p->m_Next) ++n;
    return n;
  }

 private:
  Node m_Root;
};
