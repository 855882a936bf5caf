#include "engine/core/console/RenderConsoleVars.h"

#include <string>
#include <utility>
#include <vector>

namespace qv {
namespace {

std::atomic<RenderConsoleUpdatePoster> g_poster{nullptr};

template <typename T>
class CopyValueUpdate final : public CRenderConsoleUpdate {
 public:
  CopyValueUpdate(std::atomic<T>& target, T value) : target_(target), value_(value) {}
  void Run() override { target_.store(value_, std::memory_order_relaxed); }

 private:
  std::atomic<T>& target_;
  T value_;
};

template <typename T>
void PostCopy(std::atomic<T>& target, T value) {
  PostRenderConsoleUpdate(std::make_unique<CopyValueUpdate<T>>(target, value));
}

// Owns copies of the arguments, since the console line that held them is gone by the time the
// render thread runs the handler. A null argument stays null; argv[argc] is null.
class CommandCallUpdate final : public CRenderConsoleUpdate {
 public:
  CommandCallUpdate(ConsoleCommandHandler handler, int argc, const char* const* argv) : handler_(handler) {
    int count = argc < kRenderCommandMaxArguments ? argc : kRenderCommandMaxArguments;
    if (count < 0 || argv == nullptr) count = 0;
    texts_.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) texts_.emplace_back(argv[i] != nullptr ? argv[i] : "");
    for (int i = 0; i < count; ++i) pointers_.push_back(argv[i] != nullptr ? texts_[i].c_str() : nullptr);
    pointers_.push_back(nullptr);
  }

  void Run() override { handler_(static_cast<int>(texts_.size()), pointers_.data()); }

 private:
  ConsoleCommandHandler handler_;
  std::vector<std::string> texts_;
  std::vector<const char*> pointers_;
};

}  // namespace

// Carries a counted copy of the new text; the copy dies with the update, after the assignment.
class CRenderConsoleVarString::CopyUpdate final : public CRenderConsoleUpdate {
 public:
  CopyUpdate(CRenderConsoleVarString& target, CConsoleStringRef value)
      : target_(target), value_(std::move(value)) {}
  void Run() override { target_.render_ = value_; }

 private:
  CRenderConsoleVarString& target_;
  CConsoleStringRef value_;
};

void SetRenderConsoleUpdatePoster(RenderConsoleUpdatePoster poster) {
  g_poster.store(poster, std::memory_order_release);
}

void PostRenderConsoleUpdate(std::unique_ptr<CRenderConsoleUpdate> update) {
  if (update == nullptr) return;
  if (RenderConsoleUpdatePoster poster = g_poster.load(std::memory_order_acquire)) {
    poster(std::move(update));
  } else {
    // No render thread yet: the caller's thread is the only one that reads render copies.
    update->Run();
  }
}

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
  PostRenderConsoleUpdate(std::make_unique<CopyUpdate>(*this, Snapshot()));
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
  PostRenderConsoleUpdate(std::make_unique<CopyUpdate>(*this, Snapshot()));
}

bool CRenderConsoleCommand::Execute(int argc, const char* const* argv) {
  if (GetHandler() == nullptr) return false;
  PostRenderConsoleUpdate(std::make_unique<CommandCallUpdate>(GetHandler(), argc, argv));
  return true;
}

}  // namespace qv
