// The interface registry: every engine service is an object registered under a name made of the
// interface name, a dot and an instance name ("IEngineClient.Default"). Users never look a name up
// at run time; each keeps a holder whose cached pointer the registry fills with the current
// implementation and reads that pointer.
//
//   // In the implementing file (one line registers a static instance):
//   QV_REGISTER_INTERFACE(CEngineClient, "IEngineClient.Default");
//   // In a user's file (one line per holder):
//   static qv::TInterfaceHolder<IEngineClient> g_engineClient("IEngineClient.Default");
//   ... g_engineClient->Update();
//
// Rules
// - The newest registration of a name is current, whatever its class name. When the current one
//   is removed, the remaining implementation with the lowest GetClassName() takes over; when none
//   remains every holder of the name reads null.
// - Names are compared case-sensitively (byte order, a null name first).
// - Each module (the executable, the game module) compiles its own copy of this folder with hidden
//   visibility and so has its own registry root and local database. The loader hands the module
//   the engine's database through the module's exported "SetMasterDatabase" (ModuleExport.h,
//   LoadedModule.h); from then on both modules register into, and look up in, that one database.
// - A module's registrations and holders must leave the master database before its code is
//   unloaded (their exit handlers do). The loader removes and logs whatever is left in the
//   module's address range after unloading; the registry's own exit handler lets go of the
//   databases even when references are still held, so nothing of an unloaded module stays
//   linked into another module's database.
//
// Threads
// - Main thread only: every registration, removal, holder construction and destruction, and the
//   module hand-over happen in start-up initialisers, exit handlers and module load/unload. The
//   registry takes no lock.
// - Other threads only read cached pointers. A TInterfaceHolder's cache is atomic (stored with
//   release, read with acquire), so a worker may read it while the main thread loads or unloads a
//   module; the plain CInterfaceHolder writes an ordinary pointer and is for main-thread readers.
//
// Linking
// - A file that only registers things is reached by no symbol: link its library whole (or as an
//   OBJECT library), or the linker drops it and its registrations never happen.
//
// Files
// - InterfaceRegistry.h (this): what users need: IBaseInterface, holders, registrations, macros,
//   and the registry functions.
// - InterfaceDatabase.h: the database of entries (CInterfaceDatabase, CInterfaceEntry) and the
//   root of one module (CInterfaceRegistry); tests exercise databases directly through it.
// - ModuleExport.h: the macro with which a loadable module exports "SetMasterDatabase".
// - LoadedModule.h: loading a module, handing it the database, and removing what an unloaded
//   module left behind.
// - SortedInsert.h: the ordered insertion shared by entries and implementations (internal).
#pragma once

#include <atomic>
#include <type_traits>

namespace qv {

class CInterfaceDatabase;

// Root of every registered implementation.
class IBaseInterface {
 public:
  virtual ~IBaseInterface() = default;
  // The implementation's class name ("CEngineClient"); the registry orders the implementations
  // of one name by it. Must stay valid while the implementation is registered.
  virtual const char* GetClassName() const = 0;
};

// ---- Registry functions (main thread) ----

// Registers an implementation under a name. Ignored for a null implementation, or when no
// registry reference was ever taken (CInterfaceRegistry::AddRef). The name is copied.
void RegisterInterface(IBaseInterface* implementation, const char* name);
// Removes one registration of the implementation under the name; nothing when there is none.
void UnregisterInterface(IBaseInterface* implementation, const char* name);

class CInterfaceHolderBase;
// Adds a holder: it is given the current implementation of its name at once, if there is one.
void RegisterInterfaceHolder(CInterfaceHolderBase* holder);
void UnregisterInterfaceHolder(CInterfaceHolderBase* holder);

// This module's database as the loader hands it on: the master when one was set, else the local
// one (created when missing).
CInterfaceDatabase* GetInterfaceDatabase();

// Makes `database` this module's master: merges this module's local database into it and uses it
// from then on. Nothing for null, for this module's own local database, or once a master is set.
// A loadable module exports it under C linkage as "SetMasterDatabase" (ModuleExport.h).
void SetMasterDatabase(CInterfaceDatabase* database);

// ---- Holders ----

// A named receiver of the current implementation. The name is not copied: it must outlive the
// holder (a string literal, as a rule).
class CInterfaceHolderBase {
 public:
  // Stores the name and takes a registry reference.
  explicit CInterfaceHolderBase(const char* name);
  // Releases the registry reference.
  virtual ~CInterfaceHolderBase();
  CInterfaceHolderBase(const CInterfaceHolderBase&) = delete;
  CInterfaceHolderBase& operator=(const CInterfaceHolderBase&) = delete;

  // Called by the registry: no implementation any more / a new current implementation.
  virtual void Clear() = 0;
  virtual void Set(IBaseInterface* implementation) = 0;
  virtual IBaseInterface* Get() const = 0;

  const char* GetName() const { return name_; }

 private:
  const char* name_;
};

// A holder that writes into a pointer the user owns.
class CInterfaceHolder : public CInterfaceHolderBase {
 public:
  // Nulls *cached, takes a second registry reference and registers the holder.
  CInterfaceHolder(const char* name, IBaseInterface** cached);
  // Nulls *cached, unregisters the holder and releases its references.
  ~CInterfaceHolder() override;

  void Clear() override;
  void Set(IBaseInterface* implementation) override;
  IBaseInterface* Get() const override;

 private:
  IBaseInterface** cached_;
};

// A holder that keeps its own typed cache: `holder->Operation()`, or Get() to test for null.
// T is the interface (derived from IBaseInterface); every implementation registered under the
// name must be a T.
template <typename T>
class TInterfaceHolder : public CInterfaceHolderBase {
  static_assert(std::is_base_of_v<IBaseInterface, T>, "interfaces derive from IBaseInterface");

 public:
  explicit TInterfaceHolder(const char* name);
  ~TInterfaceHolder() override;

  void Clear() override { cache_.store(nullptr, std::memory_order_release); }
  void Set(IBaseInterface* implementation) override {
    cache_.store(static_cast<T*>(implementation), std::memory_order_release);
  }
  IBaseInterface* Get() const override { return GetInterface(); }

  T* GetInterface() const { return cache_.load(std::memory_order_acquire); }
  T* operator->() const { return GetInterface(); }
  explicit operator bool() const { return GetInterface() != nullptr; }

 private:
  std::atomic<T*> cache_{nullptr};
};

// ---- Registrations ----

// A static record {implementation, name}: registers on construction, unregisters on destruction.
// The implementation (usually a static object of the same file, defined before the record) and
// the name must outlive the record.
class CInterfaceRegistration {
 public:
  // Takes a registry reference, then registers.
  CInterfaceRegistration(IBaseInterface* implementation, const char* name);
  // Unregisters, then releases the reference.
  ~CInterfaceRegistration();
  CInterfaceRegistration(const CInterfaceRegistration&) = delete;
  CInterfaceRegistration& operator=(const CInterfaceRegistration&) = delete;

  IBaseInterface* GetImplementation() const { return implementation_; }
  const char* GetName() const { return name_; }

 private:
  IBaseInterface* implementation_;
  const char* name_;
};

// CInterfaceRegistry::AddRef / Release for code that sees only this header.
void InterfaceRegistryAddRef();
void InterfaceRegistryRelease();

// The typed holder registers in its own constructor, not in a base's: registering from a base
// constructor would hand the current implementation to the base's Set, not to this one.

template <typename T>
TInterfaceHolder<T>::TInterfaceHolder(const char* name) : CInterfaceHolderBase(name) {
  InterfaceRegistryAddRef();
  RegisterInterfaceHolder(this);
}

template <typename T>
TInterfaceHolder<T>::~TInterfaceHolder() {
  TInterfaceHolder::Clear();
  UnregisterInterfaceHolder(this);
  InterfaceRegistryRelease();
}

}  // namespace qv

#define QV_REGISTRY_CONCAT_INNER(a, b) a##b
#define QV_REGISTRY_CONCAT(a, b) QV_REGISTRY_CONCAT_INNER(a, b)

// Registers a static instance of `Class` (default-constructed) under `name`, for the life of the
// module. Use at namespace scope in the implementing file.
#define QV_REGISTER_INTERFACE(Class, name)                                             \
  static Class QV_REGISTRY_CONCAT(s_qvInterfaceImpl_, __LINE__);                       \
  static ::qv::CInterfaceRegistration QV_REGISTRY_CONCAT(s_qvInterfaceReg_, __LINE__)( \
      &QV_REGISTRY_CONCAT(s_qvInterfaceImpl_, __LINE__), name)

// Registers an existing object (defined earlier in the same file) under `name`.
#define QV_REGISTER_INTERFACE_OBJECT(object, name) \
  static ::qv::CInterfaceRegistration QV_REGISTRY_CONCAT(s_qvInterfaceReg_, __LINE__)(&(object), name)
