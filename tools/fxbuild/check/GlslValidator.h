// Checks a compiled effect's programs with glslangValidator, each as the device will compile it:
// the device's own wrapping of the stored sources (kits/device/gl/GlShaderSource.h: `#version 330
// core`, the attribute locations, the epilogues around the author's main), both stages linked.
//
// glslangValidator runs without a shell (posix_spawnp with an argument vector) on files in a
// private temporary folder that is removed afterwards; its exit status decides. Its messages are
// turned into the effect source's file and lines (the stored sources carry #line directives). A
// missing glslangValidator is a fault of its own, with the package that installs it.
//
// Threads: any; each call has its own folder.
#pragma once

#include <string>

#include "tools/fxbuild/EffectBuildError.h"
#include "tools/fxbuild/EffectCompiler.h"

namespace qv::tools {

inline constexpr const char* kGlslValidatorProgram = "glslangValidator";

// False with the first program's faults in `error` (file `fileName`). `validator` is the program
// to run, found on PATH unless it holds a slash.
bool ValidateEffectPrograms(const CompiledEffect& effect, const std::string& fileName, EffectBuildError& error,
                            const std::string& validator = kGlslValidatorProgram);

}  // namespace qv::tools
