#pragma once
// The audio manager's registries: intrusive doubly-linked lists whose nodes live inside the
// registered objects. Linking a linked node moves it; unlinking an unlinked node does nothing.

template <class T>
class AudioList;

template <class T>
class AudioListNode {
 public:
  explicit AudioListNode(T* owner) : m_Owner(owner) {}
  ~AudioListNode() { Unlink(); }
  AudioListNode(const AudioListNode&) = delete;
  AudioListNode& operator=(const AudioListNode&) = delete;

  bool IsLinked() const { return m_List != nullptr; }
  T* GetOwner() const { return m_Owner; }
  AudioListNode* GetNext() const { return m_Next; }
  void Unlink() {
    if (!m_List) return;
    (m_Prev ? m_Prev->m_Next : m_List->m_First) = m_Next;
    (m_Next ? m_Next->m_Prev : m_List->m_Last) = m_Prev;
    m_Prev = m_Next = nullptr;
    m_List = nullptr;
  }

 private:
  friend class AudioList<T>;
  T* m_Owner;
  AudioList<T>* m_List = nullptr;
  AudioListNode* m_Prev = nullptr;
  AudioListNode* m_Next = nullptr;
};

template <class T>
class AudioList {
 public:
  AudioList() = default;
  ~AudioList() {
    while (m_First) m_First->Unlink();
  }
  AudioList(const AudioList&) = delete;
  AudioList& operator=(const AudioList&) = delete;

  void PushBack(AudioListNode<T>& node) {
    node.Unlink();
    node.m_List = this;
    node.m_Prev = m_Last;
    (m_Last ? m_Last->m_Next : m_First) = &node;
    m_Last = &node;
  }
  void PushFront(AudioListNode<T>& node) {
    node.Unlink();
    node.m_List = this;
    node.m_Next = m_First;
    (m_First ? m_First->m_Prev : m_Last) = &node;
    m_First = &node;
  }
  bool Contains(const AudioListNode<T>& node) const { return node.m_List == this; }
  bool IsEmpty() const { return m_First == nullptr; }
  AudioListNode<T>* GetFirst() const { return m_First; }
  /// Runs `f` on every owner in order; `f` may unlink the owner it is given.
  template <class F>
  void ForEach(F&& f) {
    for (AudioListNode<T>* node = m_First; node;) {
      AudioListNode<T>* next = node->m_Next;
      f(*node->m_Owner);
      node = next;
    }
  }

 private:
  friend class AudioListNode<T>;
  AudioListNode<T>* m_First = nullptr;
  AudioListNode<T>* m_Last = nullptr;
};
