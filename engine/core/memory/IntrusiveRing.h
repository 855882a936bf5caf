// Intrusive doubly linked rings. A ring head and every element's link are RingLink records
// {next, prev}; a self-linked link is in no ring, a self-linked head is an empty ring. Elements
// derive from ListNode<Tag> once per ring they can sit in (the tag tells the rings apart), and an
// IntrusiveList<T, Tag> hands them back as T. Nothing allocates; not thread-safe.
#pragma once

#include <cstddef>
#include <type_traits>

namespace qv {

class RingLink {
 public:
  RingLink() noexcept : next_(this), prev_(this) {}
  // A link that goes away leaves its ring (a head leaves its elements linked among themselves).
  ~RingLink() { Unlink(); }
  RingLink(const RingLink&) = delete;
  RingLink& operator=(const RingLink&) = delete;

  bool IsLinked() const { return next_ != this; }
  RingLink* Next() const { return next_; }
  RingLink* Prev() const { return prev_; }

  // Leaves its ring and becomes self-linked (nothing when in no ring).
  void Unlink() {
    prev_->next_ = next_;
    next_->prev_ = prev_;
    next_ = prev_ = this;
  }
  // Leaves its ring and enters the ring of `position` just before / after it.
  void LinkBefore(RingLink& position) {
    Unlink();
    next_ = &position;
    prev_ = position.prev_;
    prev_->next_ = this;
    position.prev_ = this;
  }
  void LinkAfter(RingLink& position) {
    Unlink();
    prev_ = &position;
    next_ = position.next_;
    next_->prev_ = this;
    position.next_ = this;
  }

 private:
  RingLink* next_;
  RingLink* prev_;
};

// The link an element inherits to sit in the rings of one tag.
template <typename Tag = void>
class ListNode : public RingLink {
 public:
  bool IsInList() const { return IsLinked(); }
};

// Unlinks a node (leaving it self-linked) and deletes it when `free` is true.
template <typename T, typename Tag = void>
void DestroyListNode(T* node, bool free) {
  if (node == nullptr) return;
  static_cast<ListNode<Tag>&>(*node).Unlink();
  if (free) delete node;
}

// A ring head whose elements are T, linked through their ListNode<Tag> base.
template <typename T, typename Tag = void>
class IntrusiveList {
 public:
  using Node = ListNode<Tag>;

  // Iterates first to last. The next link is read before an element is visited, so the visited
  // element may unlink itself (or be unlinked) during the visit.
  class Iterator {
   public:
    using value_type = T;
    Iterator() = default;
    T& operator*() const { return *FromLink(link_); }
    T* operator->() const { return FromLink(link_); }
    Iterator& operator++() {
      link_ = next_;
      next_ = link_->Next();
      return *this;
    }
    bool operator==(const Iterator& other) const { return link_ == other.link_; }

   private:
    friend class IntrusiveList;
    explicit Iterator(RingLink* link) : link_(link), next_(link->Next()) {}
    RingLink* link_ = nullptr;
    RingLink* next_ = nullptr;
  };

  IntrusiveList() = default;
  // Unlinks every element, so none points at a head that is gone.
  ~IntrusiveList() { UnlinkAll(); }
  IntrusiveList(const IntrusiveList&) = delete;
  IntrusiveList& operator=(const IntrusiveList&) = delete;

  bool IsEmpty() const { return !head_.IsLinked(); }
  T* First() const { return IsEmpty() ? nullptr : FromLink(head_.Next()); }
  T* Last() const { return IsEmpty() ? nullptr : FromLink(head_.Prev()); }
  // The element after / before `element` (which is in this ring); null at the end.
  T* Next(const T& element) const { return Neighbour(AsNode(element).Next()); }
  T* Prev(const T& element) const { return Neighbour(AsNode(element).Prev()); }

  // Moves `element` (out of whatever ring of this tag it was in) to the end / front of this ring.
  void PushBack(T& element) { AsNode(element).LinkBefore(head_); }
  void PushFront(T& element) { AsNode(element).LinkAfter(head_); }
  static void InsertBefore(T& position, T& element) { AsNode(element).LinkBefore(AsNode(position)); }
  static void InsertAfter(T& position, T& element) { AsNode(element).LinkAfter(AsNode(position)); }
  static void Remove(T& element) { AsNode(element).Unlink(); }

  // Every element is unlinked and left self-linked; the ring is empty.
  void UnlinkAll() {
    while (head_.IsLinked()) head_.Next()->Unlink();
  }

  // Counts by walking the ring.
  size_t Count() const {
    size_t n = 0;
    for (const RingLink* link = head_.Next(); link != &head_; link = link->Next()) ++n;
    return n;
  }

  Iterator begin() const { return Iterator(head_.Next()); }
  Iterator end() const { return Iterator(&head_); }

 private:
  static_assert(std::is_base_of_v<Node, T>, "T must derive from ListNode<Tag>");

  static Node& AsNode(T& element) { return static_cast<Node&>(element); }
  static const Node& AsNode(const T& element) { return static_cast<const Node&>(element); }
  static T* FromLink(RingLink* link) { return static_cast<T*>(static_cast<Node*>(link)); }
  T* Neighbour(RingLink* link) const { return link == &head_ ? nullptr : FromLink(link); }

  // Heads of a ring never move: elements point at them.
  mutable RingLink head_;
};

}  // namespace qv
