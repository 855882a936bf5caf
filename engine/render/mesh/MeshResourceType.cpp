// The "mesh" and "wldmsh" resource types: one handler class, told which file kind it reads.
#include "engine/render/mesh/MeshData.h"
#include "engine/render/mesh/MeshDataLoad.h"
#include "engine/resource/core/ResourceType.h"
#include "modules/console/ConsoleRepository.h"

namespace qv {

namespace {

// Each mesh travels through these calls as a void pointer: Load builds it from the stream,
// Finalize creates its device buffers, and Discard or Destroy frees it.
class CMeshResourceType final : public CResourceType {
 public:
  explicit CMeshResourceType(bool worldMesh) : worldMesh_(worldMesh) {}

  void* Load(IStreamIn& stream) override {
    // Stays null if the loader gives no reason, and the message then says "unreadable".
    const char* why = nullptr;
    CMeshData* mesh = MeshDataAccess::Load(stream, worldMesh_, &why);
    if (mesh == nullptr) {
      GetConsoleRepository().Print(kConsoleColourWarning, 0, "[render] a %s file was refused: %s\n",
                                   worldMesh_ ? kWorldMeshTypeName : kMeshTypeName,
                                   why != nullptr ? why : "unreadable");
    }
    return mesh;
  }

  void* Finalize(void* data, const char* name) override {
    auto* mesh = static_cast<CMeshData*>(data);
    // A refused load arrives here as null and is passed on without a second message.
    if (mesh == nullptr) return nullptr;
    if (!MeshDataAccess::Finalize(*mesh)) {
      GetConsoleRepository().Print(kConsoleColourWarning, 0, "[render] the device refused the buffers of %s\n",
                                   name != nullptr ? name : "a mesh");
      // The mesh is freed here because the null returned leaves the caller no pointer to free it
      // with.
      MeshDataAccess::Destroy(mesh);
      return nullptr;
    }
    return mesh;
  }

  // Finalised or not, a mesh is freed by the same call.
  void Discard(void* data) override { MeshDataAccess::Destroy(static_cast<CMeshData*>(data)); }
  void Destroy(void* data) override { MeshDataAccess::Destroy(static_cast<CMeshData*>(data)); }
  uint32_t GetSize(void* data) override {
    return data != nullptr ? MeshDataAccess::GetSize(*static_cast<const CMeshData*>(data)) : 0;
  }

 private:
  // Fixed at construction, so one object reads one file kind for its whole life.
  const bool worldMesh_;
};

}  // namespace

CResourceType* CreateMeshResourceType() { return new CMeshResourceType(false); }
CResourceType* CreateWorldMeshResourceType() { return new CMeshResourceType(true); }

}  // namespace qv
