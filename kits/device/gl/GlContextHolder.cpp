#include "kits/device/gl/GlContextHolder.h"

namespace devicekit::gl {

CContextHolder::CContextHolder(std::unique_ptr<CGlContext> context)
    : context_(std::move(context)), holder_(std::this_thread::get_id()) {}

CContextHolder::~CContextHolder() {
  // Deleting the context frees every object it still has; only a context held by the caller can
  // be left in an orderly way, one held elsewhere goes when that thread lets go of it.
  if (HeldByNobody()) Acquire();
  if (HeldByCaller()) DrainDeletions();
  context_.reset();
}

bool CContextHolder::Acquire() {
  if (HeldByCaller()) {
    // Objects released on other threads meanwhile.
    if (!pending_.empty()) DrainDeletions();
    return true;
  }
  if (!HeldByNobody()) return false;
  if (!context_->MakeCurrent()) return false;
  holder_ = std::this_thread::get_id();
  DrainDeletions();
  return true;
}

void CContextHolder::Release() {
  if (!HeldByCaller()) return;
  DrainDeletions();
  // Commands issued so far reach the GPU before another thread takes over.
  glFlush();
  context_->ReleaseCurrent();
  holder_ = std::thread::id();
}

void CContextHolder::Delete(GlObjectKind kind, GLuint name) {
  if (name == 0) return;
  const Pending pending{kind, name, nullptr};
  if (HeldByCaller()) {
    DeleteNow(pending);
  } else {
    pending_.push_back(pending);
  }
}

void CContextHolder::DeleteSync(GLsync sync) {
  if (sync == nullptr) return;
  const Pending pending{GlObjectKind::Sync, 0, sync};
  if (HeldByCaller()) {
    DeleteNow(pending);
  } else {
    pending_.push_back(pending);
  }
}

void CContextHolder::DrainDeletions() {
  std::vector<Pending> pending;
  pending.swap(pending_);
  for (const Pending& p : pending) DeleteNow(p);
}

void CContextHolder::DeleteNow(const Pending& p) {
  switch (p.kind) {
    case GlObjectKind::Texture: glDeleteTextures(1, &p.name); break;
    case GlObjectKind::Renderbuffer: glDeleteRenderbuffers(1, &p.name); break;
    case GlObjectKind::Buffer: glDeleteBuffers(1, &p.name); break;
    case GlObjectKind::Framebuffer: glDeleteFramebuffers(1, &p.name); break;
    case GlObjectKind::VertexArray: glDeleteVertexArrays(1, &p.name); break;
    case GlObjectKind::Program: glDeleteProgram(p.name); break;
    case GlObjectKind::Query: glDeleteQueries(1, &p.name); break;
    case GlObjectKind::Sampler: glDeleteSamplers(1, &p.name); break;
    case GlObjectKind::Sync: glDeleteSync(p.sync); break;
  }
}

}  // namespace devicekit::gl
