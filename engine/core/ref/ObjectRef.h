// Intrusive references and rings: a CObjectRef points at a CRefTarget and sits in the target's
// ring, so the target can reset every reference to it when it goes away (no dangling pointers,
// no counting). Also listener rings that broadcast two event arguments, and helpers for slots that
// hold counted objects (anything with AddRef()/Release()).
//
// Contract
// - Rings are not locked: a ring, its target and every reference in it belong to one thread at a
//   time (usually the main thread).
// - A CRefTarget's destructor resets every reference to it, last first; each reference's owner
//   (when it has one) is told after its reference is already null. The target is then partly
//   destroyed: owners may compare the pointer, never call into it, and must not point a
//   reference back at it.
// - A listener or reference may unlink itself (or be destroyed) from inside its own notification.
//   Unlinking other members of the ring during a broadcast is not supported.
// - Users: the interface registry (a database is a ref target), interface objects that announce
//   their going away (NotifyRefRing), and any owner that keeps a pointer it does not own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace qv {

// A doubly linked ring link. A link that is not in a ring points at itself.
struct RefRingLink {
  RefRingLink* next = this;
  RefRingLink* prev = this;

  RefRingLink() = default;
  RefRingLink(const RefRingLink&) = delete;
  RefRingLink& operator=(const RefRingLink&) = delete;

  bool IsLinked() const { return next != this; }
  // Inserts this (unlinked first) just before `at`; before a ring head means at the ring's end.
  void LinkBefore(RefRingLink* at);
  void Unlink();
};

// A ring head: the ring is empty when the head points at itself.
struct RefRingHead : RefRingLink {
  bool IsEmpty() const { return !IsLinked(); }
  RefRingLink* First() const { return next; }
  RefRingLink* Last() const { return prev; }
  // Unlinks every member (each left pointing at itself).
  void UnlinkAll();
};

// Base of objects that sit in an intrusive ring. Destroying a node unlinks it.
class CListNode : public RefRingLink {
 public:
  CListNode() = default;
  virtual ~CListNode() { RefRingLink::Unlink(); }
  // Takes the node out of its ring; subclasses also drop what the link stood for.
  virtual void Reset() { RefRingLink::Unlink(); }
};

class CObjectRef;
class CRefTarget;

// Told when a reference it owns loses its target (or the target announces an event).
class IRefOwner {
 public:
  virtual void OnTargetEvent(CObjectRef* ref, CRefTarget* target) = 0;

 protected:
  ~IRefOwner() = default;
};

// A reference to a CRefTarget that becomes null when the target goes away.
class CObjectRef : public CListNode {
 public:
  explicit CObjectRef(IRefOwner* owner = nullptr) : owner_(owner) {}
  ~CObjectRef() override { CObjectRef::Reset(); }
  CObjectRef(const CObjectRef&) = delete;
  CObjectRef& operator=(const CObjectRef&) = delete;

  // Unlinks the reference and clears the target.
  void Reset() override;
  // The target's notification (NotifyRefRing): by default passed on to the owner, if any.
  virtual void OnTargetEvent(CObjectRef* ref, CRefTarget* target);
  virtual IRefOwner* GetOwner() const { return owner_; }

  // Links the reference at the end of the target's ring (leaving any previous target first); a
  // null target just resets.
  void SetTarget(CRefTarget* target);
  CRefTarget* GetTarget() const { return target_; }
  explicit operator bool() const { return target_ != nullptr; }

  void SetOwner(IRefOwner* owner) { owner_ = owner; }

 private:
  friend class CRefTarget;
  friend void NotifyRefRing(CRefTarget* target);

  IRefOwner* owner_ = nullptr;
  CRefTarget* target_ = nullptr;
};

// A reference with a typed accessor for targets of a class derived from CRefTarget.
template <typename T>
class TObjectRef : public CObjectRef {
 public:
  using CObjectRef::CObjectRef;
  explicit TObjectRef(T* target, IRefOwner* owner = nullptr) : CObjectRef(owner) { Set(target); }

  void Set(T* target) { SetTarget(target); }
  T* Get() const { return static_cast<T*>(GetTarget()); }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
};

// An object that references may point at. Its destructor resets them all (ResetAllRefs).
class CRefTarget {
 public:
  CRefTarget() = default;
  virtual ~CRefTarget() { ResetAllRefs(); }
  CRefTarget(const CRefTarget&) = delete;
  CRefTarget& operator=(const CRefTarget&) = delete;

  // While references remain: the last one is unlinked, its owner read, the reference reset, and
  // the owner (if any) told with (reference, this).
  void ResetAllRefs();
  bool HasRefs() const { return !refs_.IsEmpty(); }
  size_t CountRefs() const;

 private:
  friend class CObjectRef;
  friend void NotifyRefRing(CRefTarget* target);

  RefRingHead refs_;
};

// Gives every reference to the target, first to last, its OnTargetEvent(reference, target), then
// empties the ring and clears those references. Objects announce their going away with it.
void NotifyRefRing(CRefTarget* target);

// A listener: a ring node with a notification that takes two event arguments.
template <typename A, typename B>
class TListener : public CListNode {
 public:
  virtual void OnEvent(A a, B b) = 0;
};

template <typename A, typename B>
class TListenerRing {
 public:
  using Listener = TListener<A, B>;

  TListenerRing() = default;
  ~TListenerRing() { head_.UnlinkAll(); }
  TListenerRing(const TListenerRing&) = delete;
  TListenerRing& operator=(const TListenerRing&) = delete;

  // Adds at the end (leaving any ring the listener was in).
  void Add(Listener* listener) {
    listener->Unlink();
    listener->LinkBefore(&head_);
  }
  void Remove(Listener* listener) { listener->Unlink(); }
  bool IsEmpty() const { return head_.IsEmpty(); }

  // Calls every listener, first to last. The next link is read before each call, so a listener
  // may unlink or destroy itself.
  void Broadcast(A a, B b) {
    RefRingLink* link = head_.First();
    while (link != &head_) {
      RefRingLink* next = link->next;
      static_cast<Listener*>(static_cast<CListNode*>(link))->OnEvent(a, b);
      link = next;
    }
  }

 private:
  RefRingHead head_;
};

using CListener = TListener<uintptr_t, uintptr_t>;
using CListenerRing = TListenerRing<uintptr_t, uintptr_t>;

// ---- Slots that hold counted objects (T has AddRef() and Release()) ----

// Nothing when the object is already in the slot; otherwise references the new object, stores
// it, and releases the old one.
template <typename T>
void RefPtrAssign(T*& slot, std::type_identity_t<T>* object) {
  if (slot == object) return;
  if (object != nullptr) object->AddRef();
  T* old = slot;
  slot = object;
  if (old != nullptr) old->Release();
}

// `out` takes the object of `slot` with a new reference (its previous content is overwritten, not
// released); `slot` is then released and cleared.
template <typename T>
void TransferRef(T*& out, T*& slot) {
  out = slot;
  if (out != nullptr) out->AddRef();
  T* old = slot;
  slot = nullptr;
  if (old != nullptr) old->Release();
}

// Releases and clears the slot; returns Release's result, 0 for an empty slot.
template <typename T>
auto ReleaseRef(T*& slot) -> decltype(slot->Release()) {
  T* old = slot;
  if (old == nullptr) return 0;
  slot = nullptr;
  return old->Release();
}

// The same for interface pointers of the device layer.
template <typename T>
auto SafeRelease(T*& slot) -> decltype(slot->Release()) {
  return ReleaseRef(slot);
}

}  // namespace qv
