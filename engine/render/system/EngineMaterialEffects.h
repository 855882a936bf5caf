// The effects the engine materials draw with. The system resources load and lock the materials;
// each material names its effect as a resource of its own, which loads only once someone queues
// it. A program that draws scene frames without the game's content loading (the scene inspector,
// the scene-frame benchmark) locks them here, after the system resources are built.
//
// Contract
// - Load: locks (and so queues) the active effect of every loaded engine material, each once,
//   waits for the loads as the system resources do (RenderLoadWait.h) and answers the file name
//   of the first engine material that is still not drawable (its material or its effect not
//   loaded), or null when every one is. Effects stay locked until Release (or destruction).
// - Load again first releases what an earlier Load locked.
//
// Threads: the render thread (the thread that finalises queue 1), after CSystemResources::Init.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/resource/core/ResourceHandle.h"

namespace qv {

class CEngineMaterialEffects {
 public:
  CEngineMaterialEffects() = default;
  ~CEngineMaterialEffects() { Release(); }
  CEngineMaterialEffects(const CEngineMaterialEffects&) = delete;
  CEngineMaterialEffects& operator=(const CEngineMaterialEffects&) = delete;

  const char* Load(uint32_t limitMs);
  void Release();

 private:
  std::vector<ResourceHandleRef> locked_;
};

}  // namespace qv
