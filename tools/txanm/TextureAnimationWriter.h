// The texture animation writer: the "txanm" layout the engine's reader takes
// (engine/render/texture/TextureAnimation.h): "KVTA", version 1, the frame rate, the name block's
// size S, the frame count N, the name block (each distinct name once, zero-terminated, in order of
// first use) and N name offsets into it. Tests, the fuzz seed corpus and the sample content use
// it; the engine never writes these files.
//
// Threads: any; no state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv::tools {

// A frame naming the same texture as an earlier one points at that name again.
std::vector<uint8_t> WriteTextureAnimation(uint32_t frameRate, const std::vector<std::string>& frameNames);

}  // namespace qv::tools
