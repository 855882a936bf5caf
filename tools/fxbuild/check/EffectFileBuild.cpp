/*
 * Takes one effect source from disk to container bytes in a fixed order: check the version,
 * measure and read the file, compile, validate the programs, then write payload and container. A
 * step that reports failure ends the build, so `container` is filled only after validation has
 * passed.
 */
#include "tools/fxbuild/check/EffectFileBuild.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "tools/fxbuild/EffectCompiler.h"
#include "tools/fxbuild/EffectContainerWriter.h"
#include "tools/fxbuild/EffectPayloadWriter.h"

namespace qv::tools {

bool BuildEffectFile(const std::string& sourcePath, const EffectFileBuildOptions& options,
                     std::vector<uint8_t>& container, EffectBuildError& error) {
  // Cleared first, so a failed build does not leave an earlier result behind.
  container.clear();
  if (options.containerVersion != 3 && options.containerVersion != 4) {
    error = {sourcePath, 0, "the container version is 3 or 4, not " + std::to_string(options.containerVersion)};
    return false;
  }
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(sourcePath, ec);
  if (ec) {
    error = {sourcePath, 0, "cannot read the effect source: " + ec.message()};
    return false;
  }
  // Checked before the file is loaded into memory. The limit itself, 16777216 bytes, still passes.
  if (size > kMaxEffectSourceBytes) {
    error = {sourcePath, 0, "the effect source is larger than " + std::to_string(kMaxEffectSourceBytes) + " bytes"};
    return false;
  }
  std::ifstream in(sourcePath, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that could not be opened has failbit set without eofbit, which this test catches.
  if (!in.good() && !in.eof()) {
    error = {sourcePath, 0, "cannot read the effect source"};
    return false;
  }
  CompiledEffect effect;
  if (!CompileEffectSource(text, sourcePath, effect, error)) return false;
  if (!ValidateEffectPrograms(effect, sourcePath, error, options.validator)) return false;
  try {
    EffectContainerDescription description;
    description.version = options.containerVersion;
    description.annotations = effect.containerAnnotations;
    description.payload = WriteEffectPayload(effect.payload);
    container = WriteEffectContainer(description);
  } catch (const std::length_error& fault) {
    // Only std::length_error becomes a build error; other exceptions reach the caller.
    error = {sourcePath, 0, fault.what()};
    return false;
  }
  return true;
}

}  // namespace qv::tools
