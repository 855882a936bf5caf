// The post effects' shared parameter blocks: one for ambient occlusion, one for the velocity pass
// and one for bloom (which also carries the radial blur). Renderer start makes them, renderer stop
// releases them; the passes fill and draw with them in between. Depth of field makes a fresh block
// for each run instead.
//
// Init answers true when the block exists afterwards (a second Init keeps the first block); the
// bloom block starts with the filter scale 0.2 and the radial values (0.5, 1, 0.95, 0), the
// velocity block with the sample scale 1. Shutdown releases the block; the getter answers null
// from then on, and the passes skip what needs it.
//
// Threads: render thread (renderer start and stop run these on it, or on the main thread while
// the renderer runs single-threaded).
#pragma once

#include <cstdint>

#include "engine/render/params/ParameterKey.h"

namespace qv {

class CParameterBlock;

bool InitAmbientOcclusion();
bool InitVelocityPass();
bool InitBloom();
void ShutdownAmbientOcclusion();
void ShutdownVelocityPass();
void ShutdownBloom();

CParameterBlock* GetAmbientOcclusionBlock();
CParameterBlock* GetVelocityBlock();
CParameterBlock* GetBloomBlock();

// The parameter id of a name (the 28-bit name hash the blocks key on).
constexpr uint32_t PostParam(const char* name) { return GetParameterNameId(name); }

}  // namespace qv
