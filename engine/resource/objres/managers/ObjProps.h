// The loaded property databases by the name hash of their object resource (see
// ObjectResources.h for the whole contract).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv {

struct CDatabase;
struct CDatabaseCategory;

// One loaded property database and its "ObjectDB" category (null when it has none).
struct CObjProps {
  uint32_t key = 0;  // name hash of the object resource, set at finalisation
  CDatabase* database = nullptr;
  const CDatabaseCategory* objectCategory = nullptr;
  uint64_t byteSize = 0;  // the database's size + 16
};

class CObjPropsMgr {
 public:
  CObjPropsMgr() = default;
  CObjPropsMgr(const CObjPropsMgr&) = delete;
  CObjPropsMgr& operator=(const CObjPropsMgr&) = delete;

  // The published database of the key and its "ObjectDB" category (either out may be null).
  bool Find(uint32_t key, CDatabase** database, const CDatabaseCategory** category) const;

  // The database's finalisation and destruction. Add ignores null and a database already held.
  void Add(CObjProps* props);
  void Remove(CObjProps* props);
  size_t GetCount() const { return props_.size(); }

 private:
  std::vector<CObjProps*> props_;
};

// The process-wide manager.
CObjPropsMgr& GetObjPropsMgr();

}  // namespace qv
