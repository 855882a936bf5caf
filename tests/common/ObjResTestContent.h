// Object resources for tests: files built with the tools' writers, loaded and finalised through
// the real resource types and published by the real object-resource manager, the way the
// resource core does it on the loader thread and in finalisation queue 0 (without the thread).
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/stream/Stream.h"
#include "engine/core/string/NameHash.h"
#include "engine/resource/core/ResourceTypeRegistry.h"
#include "engine/resource/objres/ObjResContainer.h"
#include "engine/resource/objres/ObjectResources.h"
#include "tools/objres/ObjListWriter.h"
#include "tools/objres/ObjResWriter.h"
#include "tools/propdb/PropDbWriter.h"

namespace qv::test {

// Registers the object-resource types for a test's lifetime; a type already registered (by a
// server made first, which holds the ones it registered until its end) is left to its holder.
class ObjResTypesRegistered {
 public:
  ObjResTypesRegistered() {
    registered_[0] = CObjResMgr::RegisterType();
    registered_[1] = RegisterObjListType();
    registered_[2] = RegisterObjPropsType();
    registered_[3] = RegisterWorldPhysicsType();
    for (const char* name : {objres::kObjResTypeName, objres::kObjListTypeName, objres::kObjPropsTypeName,
                             objres::kWorldPhysicsTypeName}) {
      ResourceTypeRef type;
      EXPECT_TRUE(GetResourceTypeRegistry().FindByKey(ComputeNameHash(name), type)) << name;
    }
  }
  ~ObjResTypesRegistered() {
    if (registered_[3]) UnregisterWorldPhysicsType();
    if (registered_[2]) UnregisterObjPropsType();
    if (registered_[1]) UnregisterObjListType();
    if (registered_[0]) CObjResMgr::UnregisterType();
  }

 private:
  bool registered_[4] = {};
};

// A property database whose "ObjectDB" category holds `count` records named "Record<i>"; record
// i's first value is 100 + i.
inline std::vector<uint8_t> MakeObjectDb(uint32_t count) {
  tools::PropDbWriter writer;
  writer.AddCategory("ObjectDB");
  for (uint32_t i = 0; i < count; ++i) {
    writer.AddRecord("ObjectDB", "Record" + std::to_string(i),
                     tools::MakePropRecordValue({100 + i, 0, 0, 0, 0}));
  }
  return writer.Build();
}

// An object resource of a database and a list (in that order), with the stored value.
inline std::vector<uint8_t> MakeObjRes(const std::vector<uint8_t>& database, const std::vector<uint8_t>& list,
                                       uint32_t value = 0) {
  tools::ObjResWriter writer;
  writer.SetValue(value);
  if (!database.empty()) writer.AddRecord("ObjRes.ObjProps", database);
  if (!list.empty()) writer.AddRecord("ObjRes.ObjList", list);
  return writer.Build();
}

// The "objres" type's Load of the bytes (null when it refuses them).
inline CObjRes* LoadObjResBytes(const std::vector<uint8_t>& bytes) {
  ResourceTypeRef type;
  if (!GetResourceTypeRegistry().FindByKey(ComputeNameHash("objres"), type)) return nullptr;
  StreamInPtr stream(CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size())));
  return static_cast<CObjRes*>(type->Load(*stream));
}

// One object resource through its life: loaded and finalised under `name` at construction
// (pending until the manager's Update), destroyed as the resource manager would (Release) and
// freed (FreeUnused) when it goes. Needs the types registered.
class TestObjRes {
 public:
  TestObjRes(const char* name, const std::vector<uint8_t>& bytes, bool publish = true) : name_(name) {
    EXPECT_TRUE(GetResourceTypeRegistry().FindByKey(ComputeNameHash("objres"), type_));
    resource_ = LoadObjResBytes(bytes);
    EXPECT_NE(resource_, nullptr);
    if (resource_ == nullptr) return;
    EXPECT_EQ(type_->Finalize(resource_, name), resource_);
    if (publish) GetObjectMgrRegistry().Update();
  }
  ~TestObjRes() { Unload(); }
  TestObjRes(const TestObjRes&) = delete;
  TestObjRes& operator=(const TestObjRes&) = delete;

  // The resource manager's destruction of the data, then the frame's FreeUnused.
  void Unload() {
    if (resource_ == nullptr) return;
    type_->Destroy(resource_);
    resource_ = nullptr;
    GetObjectMgrRegistry().FreeUnused();
  }

  CObjRes* Get() const { return resource_; }
  uint32_t Hash() const { return ComputeNameHash(name_.c_str(), 0); }

 private:
  std::string name_;
  ResourceTypeRef type_;
  CObjRes* resource_ = nullptr;
};

}  // namespace qv::test
