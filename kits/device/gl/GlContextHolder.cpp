#include "kits/device/gl/GlContextHolder.h"

namespace devicekit::gl {

CContextHolder::CContextHolder(std::unique_ptr<CGlContext> context)
    : context_(std::move(context)), holder_(std::this_thread::get_id()) {}

CContextHolder::~CContextHolder() {
  // Deleting the context frees every object it still has; only a context held by the caller can
  // be left in an orderly way, one held elsewhere goes when that thread lets go of it.
  if (HeldByNobody() || HeldByCaller()) {
    if (Acquire()) DrainDeletions();
  }
  context_.reset();
}

bool CContextHolder::MakeOursCurrent() {
  return context_->IsCurrent() || context_->MakeCurrent();
}

bool CContextHolder::Acquire() {
  if (HeldByCaller()) {
    // Another context made current on this thread since (another device's) took ours off it.
    if (!MakeOursCurrent()) return false;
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
  if (context_->IsCurrent()) {
    DrainDeletions();
    // Commands issued so far reach the GPU before another thread takes over.
    glFlush();
    context_->ReleaseCurrent();
  }
  // Not current (another context took this thread): there is nothing of ours to let go of; the
  // deletions wait for the next holder.
  holder_ = std::thread::id();
}

void CContextHolder::Delete(GlObjectKind kind, GLuint name) {
  if (name == 0) return;
  Queue(Pending{kind, name, nullptr});
}

void CContextHolder::DeleteSync(GLsync sync) {
  if (sync == nullptr) return;
  Queue(Pending{GlObjectKind::Sync, 0, sync});
}

void CContextHolder::Queue(const Pending& pending) {
  // At once only in our own context: a name deleted in another context current here would be
  // another object.
  if (HeldByCaller() && MakeOursCurrent()) {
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
