// The resource types a server's worlds need ("objres", its object lists, property databases, world
// collision data and volume databases, and animation files), held for as long as the server lives. The engine client
// registers them at its start-up; a server that runs without one (or starts first) registers those
// still missing itself, and at its end gives back only the ones it registered. A type already in
// the registry is left alone: the process holds one registration of each, never two.
//
// Threads: the server's thread (construction and destruction of the server).
#pragma once

#include <cstddef>

namespace qv {

class CServerResourceTypes {
 public:
  CServerResourceTypes();
  ~CServerResourceTypes();
  CServerResourceTypes(const CServerResourceTypes&) = delete;
  CServerResourceTypes& operator=(const CServerResourceTypes&) = delete;

  static constexpr size_t kTypes = 6;

 private:
  bool registered_[kTypes] = {};  // by this holder, so given back at its end
};

// True while the resource type of the name is in the process's type registry.
bool IsResourceTypeRegistered(const char* typeName);

}  // namespace qv
