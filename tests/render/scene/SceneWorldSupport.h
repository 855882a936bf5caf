// World client data for scene tests, made and freed the way the "wldclnt" handler does it: the
// world builder's bytes loaded by the handler, finalised under a resource name (which hands the
// data to the current scene context's render world) and destroyed by it (which takes the data back
// and unlinks every object from its sections).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "engine/core/string/NameHash.h"
#include "engine/core/stream/Stream.h"
#include "engine/render/world/RenderWorld.h"
#include "engine/render/worldclient/WorldClientData.h"
#include "engine/render/scene/SceneObject.h"
#include "engine/resource/core/ResourceType.h"
#include "tools/worldbuild/WorldGenerators.h"
#include "tools/worldbuild/WorldWriter.h"

namespace qv::test {

// Two rooms joined by a door: room A (section 0) spans x in [-10, 0], room B (section 1) x in
// [0, 10]; both z in [-5, 5] and y in [0, 4].
class LoadedWorld {
 public:
  static constexpr const char* kName = "worlds\\test\\tworooms.wldclnt";

  LoadedWorld() : type_(CreateWorldClientResourceType()) {
    const std::vector<uint8_t> bytes = tools::WriteWorld(tools::TwoRoomsAndDoor());
    IStreamIn* stream = CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size()));
    loaded_ = type_->Load(*stream);
    stream->Release();
    EXPECT_NE(loaded_, nullptr);
  }
  ~LoadedWorld() {
    if (finalised_ != nullptr) {
      type_->Destroy(finalised_);
    } else if (loaded_ != nullptr) {
      type_->Discard(loaded_);
    }
    type_->Release();
  }
  LoadedWorld(const LoadedWorld&) = delete;
  LoadedWorld& operator=(const LoadedWorld&) = delete;

  static uint32_t Id() { return ComputeNameHash(kName, 0); }
  // The render thread's finalise: the render world gets the data.
  void Finalise() {
    finalised_ = type_->Finalize(loaded_, kName);
    loaded_ = nullptr;
    ASSERT_NE(finalised_, nullptr);
  }
  // The resource's free: the render world lets go of the data, then its arenas go.
  void Free() {
    type_->Destroy(finalised_);
    finalised_ = nullptr;
  }
  CWorldClientData* Data() const { return static_cast<CWorldClientData*>(finalised_); }

 private:
  CResourceType* type_;
  void* loaded_ = nullptr;
  void* finalised_ = nullptr;
};

// The section indices an object is linked to, in no particular order.
inline std::multiset<uint32_t> LinkedSections(const CSceneObject& object) {
  SectionRef refs[16];
  const uint32_t count = GetRenderWorld().GetObjectSections(object, refs, 16);
  std::multiset<uint32_t> sections;
  for (uint32_t i = 0; i < count && i < 16; ++i) sections.insert(refs[i].index);
  return sections;
}

}  // namespace qv::test
