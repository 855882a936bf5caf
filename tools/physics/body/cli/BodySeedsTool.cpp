// qv-body-seeds UPDATE_FOLDER SAVE_FOLDER: writes the sample rigid-body updates and save records
// to UPDATE_FOLDER/<name>.bin and SAVE_FOLDER/<name>.bin.
#include <cstdio>
#include <fstream>
#include <string>

#include "tools/physics/body/BodySeeds.h"

namespace {

// Stops at the first file that fails and leaves those already written. The folder must exist, as
// ofstream creates none; a failed open also shows in the test after the write.
bool WriteAll(const std::vector<qv::tools::BodySeed>& seeds, const std::string& folder) {
  for (const auto& seed : seeds) {
    const std::string path = folder + "/" + seed.name + ".bin";
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(seed.bytes.data()), static_cast<std::streamsize>(seed.bytes.size()));
    if (!out) {
      std::fprintf(stderr, "qv-body-seeds: cannot write %s\n", path.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: qv-body-seeds UPDATE_FOLDER SAVE_FOLDER\n");
    return 2;
  }
  // The save records are attempted only once every update has been written.
  return WriteAll(qv::tools::RigidBodyUpdateSeeds(), argv[1]) && WriteAll(qv::tools::RigidBodySaveSeeds(), argv[2]) ? 0 : 1;
}
