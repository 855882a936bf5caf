// What the render world's tests share: worlds written by the world writer and loaded through the
// real "wldclnt" reader (load, then finalise under a name, which hands the data to the current
// render world), freed through the same handler, and a fresh scene context per test.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/stream/Stream.h"
#include "engine/core/string/NameHash.h"
#include "engine/render/ring/RenderCommandQueue.h"
#include "engine/render/scene/SceneContext.h"
#include "engine/render/world/RenderWorld.h"
#include "engine/render/worldclient/WorldClientData.h"
#include "engine/resource/core/ResourceType.h"
#include "tools/worldbuild/WorldWriter.h"

namespace qv::test {

class WorldFiles {
 public:
  WorldFiles() : type_(CreateWorldClientResourceType()) {}
  ~WorldFiles() {
    for (void* data : finalised_) type_->Destroy(data);
    for (void* data : loaded_) type_->Discard(data);
    type_->Release();
  }
  WorldFiles(const WorldFiles&) = delete;
  WorldFiles& operator=(const WorldFiles&) = delete;

  // Read through the reader, not finalised (the render world has not seen it).
  CWorldClientData* Read(const tools::WorldDescription& world) {
    const std::vector<uint8_t> bytes = tools::WriteWorld(world);
    IStreamIn* stream = CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size()));
    void* data = type_->Load(*stream);
    stream->Release();
    EXPECT_NE(data, nullptr) << "the reader refused a written world";
    if (data != nullptr) loaded_.push_back(data);
    return static_cast<CWorldClientData*>(data);
  }
  // Read and finalised under `name`: the data reaches the render world as world
  // ComputeNameHash(name).
  CWorldClientData* Load(const tools::WorldDescription& world, const char* name) {
    CWorldClientData* read = Read(world);
    if (read == nullptr) return nullptr;
    loaded_.pop_back();
    void* data = type_->Finalize(read, name);
    EXPECT_NE(data, nullptr) << "finalising " << name;
    if (data != nullptr) finalised_.push_back(data);
    return static_cast<CWorldClientData*>(data);
  }
  // The "wldclnt" free of finalised data.
  void Free(CWorldClientData* data) {
    const auto at = std::find(finalised_.begin(), finalised_.end(), data);
    ASSERT_NE(at, finalised_.end());
    finalised_.erase(at);
    type_->Destroy(data);
  }

 private:
  CResourceType* type_;
  std::vector<void*> loaded_;
  std::vector<void*> finalised_;
};

// A fresh scene context per test, with the process ring owned by the test's thread in its
// single-thread mode (each posted command runs at once), and the test's worlds.
class WorldTest : public ::testing::Test {
 protected:
  WorldTest() { GetRenderCommandQueue().ClaimProducer(); }
  ~WorldTest() override { GetRenderCommandQueue().ReleaseProducer(); }

  CScopedSceneContext context;
  WorldFiles files;
};

inline uint32_t WorldId(const char* name) { return ComputeNameHash(name); }

// A section box with no planes.
inline tools::WorldSection SectionBox(const Vec3& lo, const Vec3& hi, uint32_t groupKey = 0,
                                      uint32_t aggregationKey = 0) {
  tools::WorldSection section;
  section.boundsMin = lo;
  section.boundsMax = hi;
  section.groupKey = groupKey;
  section.aggregationKey = aggregationKey;
  return section;
}

inline tools::WorldDescription WorldOf(std::vector<tools::WorldSection> sections) {
  tools::WorldDescription world;
  world.sections = std::move(sections);
  return world;
}

// The sections an object is linked to.
inline std::vector<SectionRef> LinksOf(const CSceneObject& object) {
  CRenderWorld& world = GetRenderWorld();
  std::vector<SectionRef> links(world.GetObjectSections(object, nullptr, 0));
  world.GetObjectSections(object, links.data(), static_cast<uint32_t>(links.size()));
  return links;
}

// How often the object sits in each list of the section.
inline std::array<uint32_t, 3> ListCounts(const SectionRef& section, const CSceneObject& object) {
  struct Count {
    const CSceneObject* object;
    uint32_t n;
  };
  std::array<uint32_t, 3> counts{};
  for (uint32_t list = 0; list < 3; ++list) {
    Count count{&object, 0};
    GetRenderWorld().VisitSectionObjects(
        section, list,
        [](CSceneObject& visited, void* user) {
          auto& c = *static_cast<Count*>(user);
          if (&visited == c.object) ++c.n;
        },
        &count);
    counts[list] = count.n;
  }
  return counts;
}

}  // namespace qv::test
