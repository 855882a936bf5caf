#include "engine/core/console/RenderConsoleVars.h"

#include <cstring>

#include "engine/render/ring/RenderCommandQueue.h"
#include "modules/console/ConsoleRepository.h"

namespace qv {
namespace {

// kRunHere: no render thread to post to, or the caller is the render thread; apply at once.
enum class PostResult { kRunHere, kPosted, kRefused };

// Writes one command on the process ring and kicks it. A thread that does not own the ring
// claims it for this one post.
template <typename Write>
PostResult PostToRing(Write write) {
  CRenderCommandQueue* ring = FindRenderCommandQueue();
  // The render thread applies its own updates: claiming the ring from there would wait for the
  // main thread, which may be waiting for the render thread (a sync, the renderer's stop).
  if (ring == nullptr || ring->IsRenderThread()) return PostResult::kRunHere;
  const bool borrowed = !ring->IsProducer();
  if (borrowed) ring->ClaimProducer();
  write(*ring);
  const bool posted = ring->Kick();
  if (borrowed) ring->ReleaseProducer();
  return posted ? PostResult::kPosted : PostResult::kRefused;
}

template <typename T>
void CopyRenderValue(std::atomic<T>* target, T value) {
  target->store(value, std::memory_order_relaxed);
}

template <typename T>
void PostCopy(std::atomic<T>& target, T value) {
  const PostResult result =
      PostToRing([&](CRenderCommandQueue& ring) { ring.PostCall(&CopyRenderValue<T>, &target, value); });
  if (result == PostResult::kRunHere) target.store(value, std::memory_order_relaxed);
}

// Length of an argument's copy: at most the limit, never ending inside a UTF-8 sequence.
size_t CopiedArgumentLength(const char* text) {
  size_t length = strnlen(text, kRenderCommandMaxArgumentLength);
  if (text[length] == '\0') return length;
  while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  return length;
}

// Render thread: the arguments follow the record as strings, except the null ones (bits of
// nullMask). argv[argc] is null.
void RunRenderCommand(CRenderCommandQueue& ring, ConsoleCommandHandler handler, int count,
                      uint64_t nullMask) {
  const char* argv[kRenderCommandMaxArguments + 1];
  for (int i = 0; i < count; ++i) argv[i] = ((nullMask >> i) & 1) != 0 ? nullptr : ring.ReadString();
  argv[count] = nullptr;
  handler(count, argv);
}

}  // namespace

bool CRenderConsoleVarBool::Execute(int argc, const char* const* argv) {
  if (!CConsoleVarBool::Execute(argc, argv)) return false;
  PostCopy(render_, Get());
  return true;
}

bool CRenderConsoleVarUInt::Execute(int argc, const char* const* argv) {
  if (!CConsoleVarUInt::Execute(argc, argv)) return false;
  PostCopy(render_, Get());
  return true;
}

bool CRenderConsoleVarFloat::Execute(int argc, const char* const* argv) {
  if (!CConsoleVarFloat::Execute(argc, argv)) return false;
  PostCopy(render_, Get());
  return true;
}

bool CRenderConsoleVarString::Execute(int argc, const char* const* argv) {
  if (!CConsoleVarString::Execute(argc, argv)) return false;
  PostRender();
  return true;
}

void CRenderConsoleVarBool::Set(bool value) {
  CConsoleVarBool::Set(value);
  PostCopy(render_, value);
}

void CRenderConsoleVarUInt::Set(uint32_t value) {
  CConsoleVarUInt::Set(value);
  PostCopy(render_, value);
}

void CRenderConsoleVarFloat::Set(float value) {
  CConsoleVarFloat::Set(value);
  PostCopy(render_, value);
}

void CRenderConsoleVarString::Set(const char* text) {
  CConsoleVarString::Set(text);
  PostRender();
}

void CRenderConsoleVarString::PostRender() {
  // The command carries its own counted copy of the text, released after the assignment.
  const PostResult result = PostToRing([&](CRenderCommandQueue& ring) {
    ring.PostCall(this, &CRenderConsoleVarString::CopyRender, Snapshot());
  });
  if (result == PostResult::kRunHere) render_ = Snapshot();
}

bool CRenderConsoleCommand::Execute(int argc, const char* const* argv) {
  const ConsoleCommandHandler handler = GetHandler();
  if (handler == nullptr) return false;
  int count = argc < kRenderCommandMaxArguments ? argc : kRenderCommandMaxArguments;
  if (count < 0 || argv == nullptr) count = 0;
  uint64_t nullMask = 0;
  for (int i = 0; i < count; ++i) {
    if (argv[i] == nullptr) nullMask |= uint64_t{1} << i;
  }
  const PostResult result = PostToRing([&](CRenderCommandQueue& ring) {
    if (!ring.PostCall(&RunRenderCommand, handler, count, nullMask)) return;
    for (int i = 0; i < count; ++i) {
      if (argv[i] != nullptr && ring.QueueString(argv[i], CopiedArgumentLength(argv[i])) == nullptr) return;
    }
  });
  if (result == PostResult::kRefused) {
    GetConsoleRepository().Print(kConsoleColourWarning, 0,
                                 "Warning: %s could not be posted to the render thread.", GetName());
    return false;
  }
  if (result == PostResult::kRunHere) {
    const char* copied[kRenderCommandMaxArguments + 1];
    for (int i = 0; i < count; ++i) copied[i] = argv[i];
    copied[count] = nullptr;
    handler(count, copied);
  }
  return true;
}

}  // namespace qv
