// The reference counts every kit object keeps, and the device's hold on the objects it binds.
//
// Two counts share one atomic word: the caller's references (AddRef/Release, what Release
// answers) and the device's own (a bound texture, target, stream or declaration; the back buffer
// and depth surface the device owns). They are kept apart because the reset rule looks only at
// the caller's: a Default-pool texture the caller released no longer keeps Reset from
// succeeding even while it is still bound, and the device drops its own references at Reset and
// when it is released. The object dies when both counts are 0, through OnFinalRelease, which a
// back-end overrides to defer the deletion of GPU objects to the thread that holds its context.
#pragma once

#include <atomic>
#include <cstdint>

namespace devicekit {

class CountedBase {
 public:
  CountedBase(const CountedBase&) = delete;
  CountedBase& operator=(const CountedBase&) = delete;

  // The device's references. Virtual so that a part of another object (a texture level)
  // can pass them on to the object it belongs to.
  virtual void AddInternalRef();
  virtual void ReleaseInternalRef();

  uint32_t ExternalCount() const;
  uint32_t InternalCount() const;

 protected:
  // Objects start with one caller reference (what a Create operation hands out).
  explicit CountedBase(uint32_t external = 1, uint32_t internal = 0);
  virtual ~CountedBase() = default;

  // Answer the new caller count. A Release with no caller reference left answers 0 and changes
  // nothing (a caller's extra Release must not free what the device still holds).
  uint32_t AddExternalRef();
  uint32_t ReleaseExternalRef();

  // The caller's count went from 0 to 1 (a Get operation handed out an object only the device
  // held) or from 1 to 0. Called without any lock of the object held; the object stays alive
  // during the call.
  virtual void OnExternalAcquired() {}
  virtual void OnExternalReleased() {}
  // Both counts reached 0.
  virtual void OnFinalRelease() { delete this; }

 private:
  void DropCounts(uint64_t amount);

  // Low 32 bits: caller references; high 32 bits: the device's.
  std::atomic<uint64_t> counts_;
};

// An interface implemented over CountedBase: AddRef and Release are the caller's references.
template <class Interface>
class CountedObject : public Interface, public CountedBase {
 public:
  using InterfaceType = Interface;

  uint32_t AddRef() override { return AddExternalRef(); }
  uint32_t Release() override { return ReleaseExternalRef(); }

 protected:
  using CountedBase::CountedBase;
};

// A slot of the device's state that holds what is bound in it with a device reference.
template <class Interface>
class Binding {
 public:
  Binding() = default;
  ~Binding() { Clear(); }
  Binding(const Binding&) = delete;
  Binding& operator=(const Binding&) = delete;

  // `Concrete` is the back-end's class (an Interface and a CountedBase).
  template <class Concrete>
  void Set(Concrete* object) {
    Assign(object, object);
  }
  void Assign(Interface* object, CountedBase* counts) {
    if (counts != nullptr) counts->AddInternalRef();
    CountedBase* old = counts_;
    object_ = object;
    counts_ = counts;
    if (old != nullptr) old->ReleaseInternalRef();
  }
  void Clear() { Assign(nullptr, nullptr); }

  Interface* Get() const { return object_; }
  CountedBase* Counts() const { return counts_; }
  // The bound object with a caller reference (what Get operations answer); null stays null.
  Interface* Share() const {
    if (object_ != nullptr) object_->AddRef();
    return object_;
  }

 private:
  Interface* object_ = nullptr;
  CountedBase* counts_ = nullptr;
};

}  // namespace devicekit
