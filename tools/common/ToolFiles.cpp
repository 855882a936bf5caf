/*
 * Writes the bytes to a temporary file beside the target and renames it into place, so a failed
 * write leaves the earlier target as it was.
 */
#include "tools/common/ToolFiles.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace qv::tools {

bool WriteFileAtomically(const std::string& path, std::span<const uint8_t> bytes, std::string& error) {
  const std::string temporary = path + ".tmp";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closed before the test so that errors from the last flush are seen too.
    file.close();
    if (!file) {
      std::remove(temporary.c_str());
      error = "cannot write \"" + temporary + "\"";
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temporary, path, ec);
  if (ec) {
    std::remove(temporary.c_str());
    error = "cannot rename \"" + temporary + "\" to \"" + path + "\": " + ec.message();
    return false;
  }
  return true;
}

}  // namespace qv::tools
