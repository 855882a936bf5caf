/*
 * Checks a world file's type and size before loading it whole into memory, and ties a created
 * render device to a C++ scope, so that an early return still releases it.
 */
#include "tools/scene/SceneWorldFile.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "engine/render/device/DeviceBackend.h"
#include "engine/render/device/RenderDevice.h"
#include "engine/render/thread/RendererRequest.h"
#include "tools/scene/SceneCommand.h"

namespace qv::tools {

bool ReadSceneWorldFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
  std::error_code code;
  if (!std::filesystem::is_regular_file(path, code)) {
    error = "cannot read " + path + ": not a file";
    return false;
  }
  const uintmax_t size = std::filesystem::file_size(path, code);
  // The error code is tested first because file_size returns the largest uintmax_t on failure,
  // which would otherwise read as an oversized file.
  if (code || size > kMaxSceneWorldBytes) {
    error = "cannot read " + path + (code ? ": " + code.message() : ": larger than 1 GiB");
    return false;
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = "cannot read " + path;
    return false;
  }
  bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return true;
}

NullDeviceScope::NullDeviceScope() {
  if (!UseNullDeviceBackend(devicekit::null::NullScript())) return;
  RendererRequest request;
  request.settings.width = 1280;
  request.settings.height = 720;
  DeviceSettings result;
  created_ = GetRenderDevice().Create(request, /*windowed=*/true, result);
}

NullDeviceScope::~NullDeviceScope() {
  // Release pairs only with a successful Create: created_ stays false when the constructor
  // returned early or Create failed.
  if (created_) GetRenderDevice().Release();
}

}  // namespace qv::tools
