/*
 * Turns a vertex element list into the attributes GL is fed, and answers event and occlusion
 * queries. A declaration does its work once, in the constructor; draws later read the resolved
 * elements, the stream mask and the stream ends. A query moves through its states by Issue and
 * GetData, both under the device's lock, and once an answer is fetched it is kept and needs no GL.
 * Both classes hold an internal reference on the device, given back last in OnFinalRelease.
 */
#include "kits/device/gl/GlDeclarationAndQuery.h"

#include <cstring>

#include "kits/device/gl/GlDeviceImpl.h"

namespace devicekit::gl {

// ---- Declarations

CGlVertexDeclaration::CGlVertexDeclaration(CGlDevice* device, const VertexElement* elements, uint32_t count,
                                           uint64_t id)
    : device_(device), elements_(elements, elements + count), id_(id) {
  device_->AddInternalRef();
  elements_.push_back(kDeclEnd);
  for (uint32_t i = 0; i < count; ++i) {
    const VertexElement& element = elements[i];
    const int32_t location = AttributeLocation(element.usage, element.usageIndex);
    ResolvedElement resolved;
    // A skipped element adds nothing to the stream mask or ends, so a stream read only by such
    // elements needs no buffer at draw time.
    if (location < 0 || !VertexElementFormat(element.type, &resolved.format)) continue;
    resolved.stream = element.stream;
    resolved.offset = element.offset;
    resolved.location = static_cast<GLuint>(location);
    resolved_.push_back(resolved);
    streamMask_ |= 1u << element.stream;
    // Twelve bytes at offset 12 end at 24; the furthest such end per stream bounds the last vertex
    // of a draw.
    const uint32_t end = uint32_t{element.offset} + resolved.format.bytes;
    if (end > streamEnds_[element.stream]) streamEnds_[element.stream] = end;
  }
}

// Meant to be called twice: with null elements it only gives the count, end marker included. A too
// small array is left untouched, but the needed count is still written.
HResult CGlVertexDeclaration::GetDeclaration(VertexElement* elements, uint32_t* count) {
  if (count == nullptr) return kErrInvalidCall;
  const auto total = static_cast<uint32_t>(elements_.size());
  if (elements == nullptr) {
    *count = total;
    return kOk;
  }
  if (*count < total) {
    *count = total;
    return kErrInvalidCall;
  }
  std::memcpy(elements, elements_.data(), total * sizeof(VertexElement));
  *count = total;
  return kOk;
}

void CGlVertexDeclaration::OnFinalRelease() {
  CGlDevice* device = device_;
  device->RetireDeclaration(id_);
  delete this;
  device->ReleaseInternalRef();
}

// ---- Queries

CGlQuery::CGlQuery(CGlDevice* device, QueryType type) : device_(device), type_(type) {
  device_->AddInternalRef();
  device_->Blockers().Add(ResetBlockerKind::Query);
}

void CGlQuery::OnExternalAcquired() { device_->Blockers().Add(ResetBlockerKind::Query); }
void CGlQuery::OnExternalReleased() { device_->Blockers().Remove(ResetBlockerKind::Query); }

HResult CGlQuery::Issue(uint32_t flags) {
  std::lock_guard<std::recursive_mutex> guard(device_->Lock());
  if (type_ == QueryType::Event) {
    if (flags != issue::kEnd) return kErrInvalidCall;
    if (!device_->AcquireForGl("Issue")) return kErrInvalidCall;
    if (fence_ != nullptr) device_->Holder().DeleteSync(fence_);
    fence_ = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    state_ = State::Issued;
    return kOk;
  }
  if (flags != issue::kBegin && flags != issue::kEnd) return kErrInvalidCall;
  if (!device_->AcquireForGl("Issue")) return kErrInvalidCall;
  if (flags == issue::kBegin) {
    if (state_ == State::Building) return kErrInvalidCall;
    // The device must accept the query before glBeginQuery, because GL allows a single active
    // samples-passed query at a time.
    if (!device_->BeginOcclusion(this)) return kErrInvalidCall;
    if (query_ == 0) glGenQueries(1, &query_);
    glBeginQuery(GL_SAMPLES_PASSED, query_);
    state_ = State::Building;
    return kOk;
  }
  // End without Begin: the design answers a count of 0 for such a query.
  if (state_ != State::Building) {
    result_ = 0;
    state_ = State::Signaled;
    return kOk;
  }
  glEndQuery(GL_SAMPLES_PASSED);
  device_->EndOcclusion(this);
  state_ = State::Issued;
  return kOk;
}

HResult CGlQuery::GetData(void* data, uint32_t size, uint32_t flags) {
  std::lock_guard<std::recursive_mutex> guard(device_->Lock());
  // Null data with size 0 is a valid poll for completion; sizes 1 to 3 are refused because an
  // answer takes four bytes.
  if ((data == nullptr) != (size == 0) || (size != 0 && size < 4) || (flags & ~kGetDataFlush) != 0) {
    return kErrInvalidCall;
  }
  // As the null device answers: a query never issued is in its signalled state (an event
  // signalled, no pixels counted); one still building has no answer yet.
  if (state_ == State::Building) return kFalse;
  if (state_ == State::Fresh) {
    const uint32_t value = type_ == QueryType::Event ? 1u : 0u;
    if (data != nullptr) std::memcpy(data, &value, 4);
    return kOk;
  }
  if (state_ == State::Issued) {
    // While another thread holds the context the answer is "not yet" rather than an error, so the
    // caller can poll again.
    if (!device_->AcquireForGl(nullptr)) return kFalse;
    if (type_ == QueryType::Event) {
      const GLenum status =
          glClientWaitSync(fence_, (flags & kGetDataFlush) != 0 ? GL_SYNC_FLUSH_COMMANDS_BIT : 0, 0);
      if (status != GL_ALREADY_SIGNALED && status != GL_CONDITION_SATISFIED) return kFalse;
      device_->Holder().DeleteSync(fence_);
      fence_ = nullptr;
      result_ = 1;
    } else {
      GLuint available = 0;
      glGetQueryObjectuiv(query_, GL_QUERY_RESULT_AVAILABLE, &available);
      if (available == 0) {
        // Without a flush the commands could stay unsent and a polling loop might wait forever.
        if ((flags & kGetDataFlush) != 0) glFlush();
        return kFalse;
      }
      GLuint samples = 0;
      glGetQueryObjectuiv(query_, GL_QUERY_RESULT, &samples);
      result_ = samples;
    }
    state_ = State::Signaled;
  }
  if (data != nullptr && size >= 4) std::memcpy(data, &result_, 4);
  return kOk;
}

void CGlQuery::OnFinalRelease() {
  CGlDevice* device = device_;
  {
    std::lock_guard<std::recursive_mutex> guard(device->Lock());
    if (state_ == State::Building) device->AbandonOcclusion(this);
    device->Holder().Delete(GlObjectKind::Query, query_);
    device->Holder().DeleteSync(fence_);
  }
  // The lock guard's scope has ended by now: the mutex belongs to the device, which the last line
  // may let go.
  delete this;
  device->ReleaseInternalRef();
}

}  // namespace devicekit::gl
