// "anix" resources: property-track data files as resources of the resource manager.
//
// CAnixResourceType: Load (loader thread) reads the rest of the stream into one block; Finalize
// (the main thread's finalisation queue) hands the block to the engine animation table's accept
// (refused data loads nothing); Destroy tells the data set's listeners the data goes away, frees
// it (unless a later file of the same id replaced it) and drops the accept's reference; GetSize
// answers the data's size.
//
// RegisterAnixResourceType: adds "anix" with a new CAnixResourceType on the first finalisation
// queue; called by client start-up. UnregisterAnixResourceType removes it.
//
// Threads: as CResourceType (ResourceType.h).
#pragma once

#include <cstdint>

#include "engine/resource/core/ResourceType.h"

namespace qv {

class CEngineAnimationImpl;

inline constexpr char kAnixResourceTypeName[] = "anix";

class CAnixResourceType final : public CResourceType {
 public:
  // impl: whose table takes the data (GetEngineAnimationImpl() when null).
  explicit CAnixResourceType(CEngineAnimationImpl* impl = nullptr) : impl_(impl) {}

  void* Load(IStreamIn& stream) override;
  void* Finalize(void* data, const char* name) override;
  void Discard(void* data) override;
  void Destroy(void* data) override;
  uint32_t GetSize(void* data) override;

 private:
  CEngineAnimationImpl& Impl() const;

  CEngineAnimationImpl* impl_;
};

// False when the name is taken.
bool RegisterAnixResourceType(CEngineAnimationImpl* impl = nullptr);
bool UnregisterAnixResourceType();

}  // namespace qv
