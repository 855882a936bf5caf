// A stand-in for the resource manager whose movie resources arrive when a test says.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "engine/core/stream/Stream.h"
#include "engine/render/movie/MovieResource.h"
#include "engine/render/movie/ZTMovieMgr.h"
#include "engine/resource/core/HandleTable.h"
#include "engine/resource/core/ResourceType.h"

namespace qv::test {

// Resources arrive as the resource manager would bring them: the "vid" type loads and finalises
// them (which tells the manager), and from then on the handle has them.
class FakeResources final : public IMovieResourceSource {
 public:
  FakeResources() : type_(CreateMovieResourceType()) {}
  ~FakeResources() {
    for (auto& [hash, data] : loaded_) type_->Destroy(data);
    type_->Release();
  }
  const CMovieResource* AcquireData(ResourceHandle* handle) override {
    auto found = loaded_.find(handle->GetNameHash());
    return found != loaded_.end() ? static_cast<const CMovieResource*>(found->second) : nullptr;
  }
  void ReleaseData(ResourceHandle* /*handle*/) override {}

  // False when the type refuses the file.
  bool Arrive(const char* name, const std::vector<uint8_t>& bytes) {
    IStreamIn* stream = CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size()));
    void* data = type_->Load(*stream);
    stream->Release();
    if (data == nullptr) return false;
    data = type_->Finalize(data, name);
    loaded_[static_cast<CMovieResource*>(data)->nameHash] = data;
    return true;
  }

 private:
  CResourceType* type_;
  std::map<uint32_t, void*> loaded_;
};

}  // namespace qv::test
