// The registry's data: a database of entries sorted by name, each entry with its implementations
// (sorted by class name), its holders and its current implementation; and the root of one module
// with its three database references. Main thread only (see InterfaceRegistry.h).
//
// A database's operations are virtual so that the code of the module that owns the database runs
// them: after the hand-over, the game module adds to and removes from the engine's database through
// the engine's code, and each module frees only what it allocated.
#pragma once

#include <cstdint>

#include "engine/core/memory/EngineMemory.h"
#include "engine/core/ref/ObjectRef.h"
#include "engine/core/registry/InterfaceRegistry.h"

namespace qv {

// A pointer array {count, capacity, items} over MemAlloc: capacity 1 at the first insertion,
// doubled whenever it is full.
template <typename T>
class TInterfacePtrArray {
 public:
  TInterfacePtrArray() = default;
  ~TInterfacePtrArray() { MemFree(items_); }
  TInterfacePtrArray(const TInterfacePtrArray&) = delete;
  TInterfacePtrArray& operator=(const TInterfacePtrArray&) = delete;

  uint32_t Count() const { return count_; }
  int32_t Capacity() const { return capacity_; }
  bool IsEmpty() const { return count_ == 0; }
  T* operator[](uint32_t index) const { return items_[index]; }

  // Moves the items from `index` on up by one. False (and nothing changed) when memory fails.
  bool InsertAt(uint32_t index, T* item) {
    if (static_cast<int64_t>(count_) == capacity_ && !Grow()) return false;
    for (uint32_t i = count_; i > index; --i) items_[i] = items_[i - 1];
    items_[index] = item;
    ++count_;
    return true;
  }
  bool Append(T* item) { return InsertAt(count_, item); }
  // Keeps the order of the others.
  void RemoveAt(uint32_t index) {
    for (uint32_t i = index + 1; i < count_; ++i) items_[i - 1] = items_[i];
    --count_;
  }
  // Moves the last item into the hole.
  void RemoveSwap(uint32_t index) {
    items_[index] = items_[count_ - 1];
    --count_;
  }
  // The first position holding exactly `item`, or -1.
  int32_t IndexOf(const T* item) const {
    for (uint32_t i = 0; i < count_; ++i) {
      if (items_[i] == item) return static_cast<int32_t>(i);
    }
    return -1;
  }

 private:
  bool Grow() {
    if (capacity_ > INT32_MAX / 2) return false;
    const int32_t capacity = capacity_ == 0 ? 1 : capacity_ * 2;
    T** items = static_cast<T**>(MemAlloc(sizeof(T*) * static_cast<size_t>(capacity)));
    if (items == nullptr) return false;
    for (uint32_t i = 0; i < count_; ++i) items[i] = items_[i];
    MemFree(items_);
    items_ = items;
    capacity_ = capacity;
    return true;
  }

  uint32_t count_ = 0;
  int32_t capacity_ = 0;
  T** items_ = nullptr;
};

// One interface name with everything registered under it.
class CInterfaceEntry {
 public:
  // Keeps its own copy of the name.
  explicit CInterfaceEntry(const char* name);
  ~CInterfaceEntry();
  CInterfaceEntry(const CInterfaceEntry&) = delete;
  CInterfaceEntry& operator=(const CInterfaceEntry&) = delete;

  const char* GetName() const { return name_; }
  IBaseInterface* GetCurrent() const { return current_; }
  bool IsEmpty() const { return implementations_.IsEmpty() && holders_.IsEmpty(); }
  const TInterfacePtrArray<IBaseInterface>& Implementations() const { return implementations_; }
  const TInterfacePtrArray<CInterfaceHolderBase>& Holders() const { return holders_; }

  // Hands the holder the current implementation (if any), then appends it.
  bool AddHolder(CInterfaceHolderBase* holder);
  // Inserts in class-name order (after equal names) and makes it current.
  bool AddImplementation(IBaseInterface* implementation);
  // Nothing for null or the current one; else stores it and tells every holder, last first.
  void SetCurrent(IBaseInterface* implementation);
  // Removes one occurrence (order kept). When it was current: the first remaining one becomes
  // current, or, with none left, every holder is cleared (last first).
  void RemoveImplementation(IBaseInterface* implementation);
  // Unordered removal; the holder's cached pointer is left to the holder. False when absent.
  bool RemoveHolder(CInterfaceHolderBase* holder);

  // Take the last item without telling anyone (merging empties an entry with them).
  CInterfaceHolderBase* TakeLastHolder();
  IBaseInterface* TakeLastImplementation();

  // Removes, without calling into them, the holders and then the implementations whose object
  // or whose operations table lies in [begin, end); the current implementation is replaced as
  // by RemoveImplementation. Each one removed is reported. Returns how many were removed.
  using LeftoverReport = void (*)(void* user, const char* name, const void* object, bool isHolder);
  uint32_t RemoveAddressRange(uintptr_t begin, uintptr_t end, LeftoverReport report, void* user);

 private:
  char* name_;
  TInterfacePtrArray<IBaseInterface> implementations_;
  TInterfacePtrArray<CInterfaceHolderBase> holders_;
  IBaseInterface* current_ = nullptr;
};

// A module's set of bindings. A reference target: every CObjectRef to it becomes null when it is
// destroyed.
class CInterfaceDatabase : public CRefTarget {
 public:
  CInterfaceDatabase() = default;
  ~CInterfaceDatabase() override;

  // Moves every registration and holder of `other` into this database: entries last first; within
  // an entry its holders last first, then its implementations last first (so the one that was
  // first in `other` ends up current). `other` keeps only emptied entries; the caller destroys it.
  virtual void MergeFrom(CInterfaceDatabase* other);
  // Deletes the database (with the code of the module that made it).
  virtual void Destroy();
  virtual void AddHolder(CInterfaceHolderBase* holder);
  virtual void AddImplementation(IBaseInterface* implementation, const char* name);
  // Entries left empty are deleted.
  virtual void RemoveHolder(CInterfaceHolderBase* holder);
  virtual void RemoveImplementation(IBaseInterface* implementation, const char* name);
  virtual bool IsEmpty() const;

  uint32_t GetEntryCount() const { return entries_.Count(); }
  CInterfaceEntry* GetEntry(uint32_t index) const { return entries_[index]; }
  // Binary search while more than six candidates remain, then a linear scan. -1 when absent.
  int32_t FindEntryIndex(const char* name) const;
  CInterfaceEntry* FindEntry(const char* name) const;

  // CInterfaceEntry::RemoveAddressRange over every entry; entries left empty are deleted.
  uint32_t RemoveAddressRange(uintptr_t begin, uintptr_t end, CInterfaceEntry::LeftoverReport report,
                              void* user);

 private:
  // Null when memory fails.
  CInterfaceEntry* FindOrCreateEntry(const char* name);
  // Removes the entry at the index (order kept) and deletes it when it is empty; -1 is ignored.
  void DeleteEntryIfEmpty(int32_t index);

  TInterfacePtrArray<CInterfaceEntry> entries_;
};

// Null-safe Destroy.
void DestroyInterfaceDatabase(CInterfaceDatabase* database);

// The registry root of one module: a process-wide reference count and three database references.
// The current database is the master once one is set, else the local one.
class CInterfaceRegistry {
 public:
  // The module's root is made by GetRoot; tests may also make their own and drive it directly.
  CInterfaceRegistry() = default;
  ~CInterfaceRegistry() = default;  // the references unlink themselves
  CInterfaceRegistry(const CInterfaceRegistry&) = delete;
  CInterfaceRegistry& operator=(const CInterfaceRegistry&) = delete;

  // ---- This module's root ----
  // Counts a reference and creates the root when there is none.
  static void AddRef();
  // Uncounts a reference, then DestroyIfUnused.
  static void Release();
  // Frees the root (its references unlinked first) when it exists and the count is 0 or less.
  // The registry's exit handler (made with the first root, so it runs after every registration's
  // and holder's) calls it once more, and frees the root even when references are still held.
  static void DestroyIfUnused();
  static CInterfaceRegistry* GetRoot();   // creates the root when missing
  static CInterfaceRegistry* PeekRoot();  // null when there is none
  static int32_t GetRefCount();

  // ---- Operations on this root's databases ----
  // A new local database is made current when there is no current database.
  void Register(IBaseInterface* implementation, const char* name);
  void RegisterHolder(CInterfaceHolderBase* holder);
  // Nothing without a current database. A database left empty is destroyed.
  void Unregister(IBaseInterface* implementation, const char* name);
  void UnregisterHolder(CInterfaceHolderBase* holder);
  // The master when set; else the local one (made current when there is no current one).
  CInterfaceDatabase* GetDatabase();
  void SetMaster(CInterfaceDatabase* database);

  CInterfaceDatabase* GetCurrent() const { return current_.Get(); }
  CInterfaceDatabase* GetMaster() const { return master_.Get(); }
  CInterfaceDatabase* GetLocal() const { return local_.Get(); }
  // Unlinks the three references (current, master, local).
  void ResetReferences();

 private:
  CInterfaceDatabase* CurrentOrNewLocal();
  void DestroyCurrentIfEmpty();

  TObjectRef<CInterfaceDatabase> current_;
  TObjectRef<CInterfaceDatabase> master_;
  TObjectRef<CInterfaceDatabase> local_;
};

}  // namespace qv
