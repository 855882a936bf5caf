// Vertex declarations (the elements as given, and as GL feeds them) and queries (event: a fence;
// occlusion: samples passed) of the GL back-end.
#pragma once

#include <cstdint>
#include <vector>

#include "kits/device/Device.h"
#include "kits/device/core/CountedObject.h"
#include "kits/device/gl/GlApi.h"
#include "kits/device/gl/GlVertexArrayCache.h"

namespace devicekit::gl {

class CGlDevice;

class CGlVertexDeclaration final : public CountedObject<IVertexDeclaration> {
 public:
  // `elements` passed the core's checks; `count` excludes the end marker.
  CGlVertexDeclaration(CGlDevice* device, const VertexElement* elements, uint32_t count, uint64_t id);

  HResult GetDeclaration(VertexElement* elements, uint32_t* count) override;

  uint64_t Id() const { return id_; }
  CGlDevice* Device() const { return device_; }
  // The elements GL feeds (unused types and semantics without a location left out).
  const std::vector<ResolvedElement>& Resolved() const { return resolved_; }
  // Bit per stream the elements read.
  uint32_t StreamMask() const { return streamMask_; }
  // The bytes of a vertex of `stream` the elements reach (the end of the furthest element).
  uint32_t StreamEnd(uint32_t stream) const { return streamEnds_[stream]; }

 protected:
  void OnFinalRelease() override;

 private:
  CGlDevice* device_;
  std::vector<VertexElement> elements_;  // with the end marker
  std::vector<ResolvedElement> resolved_;
  uint32_t streamMask_ = 0;
  uint32_t streamEnds_[kStreamCount] = {};
  uint64_t id_;
};

class CGlQuery final : public CountedObject<IQuery> {
 public:
  CGlQuery(CGlDevice* device, QueryType type);

  QueryType GetType() const override { return type_; }
  uint32_t GetDataSize() const override { return 4; }
  HResult Issue(uint32_t flags) override;
  HResult GetData(void* data, uint32_t size, uint32_t flags) override;

 protected:
  void OnExternalAcquired() override;
  void OnExternalReleased() override;
  void OnFinalRelease() override;

 private:
  enum class State : uint8_t { Fresh, Building, Issued, Signaled };

  CGlDevice* device_;
  QueryType type_;
  State state_ = State::Fresh;
  GLuint query_ = 0;
  GLsync fence_ = nullptr;
  uint32_t result_ = 0;
};

}  // namespace devicekit::gl
