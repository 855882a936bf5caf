// Builds an ".fxo" file from an effect source file: read, compile (EffectCompiler.h), check every
// program with glslangValidator (GlslValidator.h), write the payload into a container of the
// chosen version with the source's container annotations.
//
// Threads: any.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/fxbuild/EffectBuildError.h"
#include "tools/fxbuild/check/GlslValidator.h"

namespace qv::tools {

// Effect sources larger than this are refused before they are read.
inline constexpr uint64_t kMaxEffectSourceBytes = 16u << 20;

struct EffectFileBuildOptions {
  uint32_t containerVersion = 4;  // 3 or 4
  std::string validator = kGlslValidatorProgram;
};

// False with the fault in `error`, whose file is `sourcePath` as given.
bool BuildEffectFile(const std::string& sourcePath, const EffectFileBuildOptions& options,
                     std::vector<uint8_t>& container, EffectBuildError& error);

}  // namespace qv::tools
