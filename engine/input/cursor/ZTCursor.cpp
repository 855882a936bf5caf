/*
 * Carries out the cursor service by turning its calls into calls on the window-system seam and the
 * file manager, while keeping the mode, the display count and the set of live handles itself.
 * Loading reads a file into memory, decodes it, has a system cursor made and wraps that in a
 * recorded handle; setting and freeing accept only recorded handles. Mode changes step the display
 * count until its sign matches the mode. This state has no lock, so calls must stay on one thread.
 */
#include "engine/input/cursor/ZTCursor.h"

#include <cstdio>
#include <string>
#include <vector>

#include "engine/resource/files/FileMgr.h"

namespace qv {
namespace {

// The whole file, or false when it cannot be read or is larger than any cursor file may be.
bool ReadWhole(IStreamIn* stream, std::vector<uint8_t>& bytes) {
  const uint64_t size = stream->Size();
  // Tested before the resize, so an oversized file costs no memory.
  if (size > kMaxCursorFileSize) return false;
  bytes.resize(static_cast<size_t>(size));
  // An empty file counts as read; the decoder then refuses it as too short.
  return size == 0 || (stream->Read(bytes.data(), bytes.size()) == 0 && !stream->HasError());
}

}  // namespace

CZTCursor::CZTCursor() : CZTCursor(GetSdlCursorSystem(), GetFileMgr()) {}

// Keeps pointers to both objects, which must outlive the service.
CZTCursor::CZTCursor(ICursorSystem& system, CFileMgr& files) : system_(&system), files_(&files) {}

// Returns the count after the step, which is what ends the loops in ApplyMode.
int32_t CZTCursor::ShowStep(bool show) {
  displayCount_ += show ? 1 : -1;
  system_->SetCursorVisible(displayCount_ >= 0);
  return displayCount_;
}

// The step sits in the loop condition, so it runs even when the count already fits: hiding from 2
// passes 1 and 0 and stops at -1, while showing from 0 moves to 1. Repeated shows thus raise the
// count, and a later hide takes more steps.
void CZTCursor::ApplyMode() {
  if (mode_ == kCursorModeHidden) {
    while (ShowStep(false) >= 0) {
    }
  } else if (mode_ == kCursorModeShown) {
    while (ShowStep(true) < 0) {
    }
  }
}

int32_t CZTCursor::SetCursorMode(uint32_t mode, bool force) {
  if (IsCursorModeSupported(mode) != kCursorYes) return kCursorUnsupported;
  if (mode != mode_ || force) {
    mode_ = mode;
    ApplyMode();
  }
  return kCursorOk;
}

int32_t CZTCursor::GetCursorMode(uint32_t* mode) {
  if (mode != nullptr) *mode = mode_;
  return kCursorOk;
}

// Accepts every value, so SetCursorMode also stores modes that ApplyMode has no branch for.
int32_t CZTCursor::IsCursorModeSupported(uint32_t) { return kCursorYes; }

// The handle is nulled before any other work, so each later failure leaves it null.
int32_t CZTCursor::LoadCursorFile(const char* path, HENGINECURSOR* handle) {
  if (handle == nullptr) return kCursorInvalidArgument;
  *handle = nullptr;
  if (path == nullptr) return kCursorFailed;
  IStreamIn* stream = files_->OpenFile(path);
  if (stream == nullptr) return kCursorFailed;
  std::vector<uint8_t> bytes;
  const bool read = ReadWhole(stream, bytes);
  // Released before the result is tested, so a failed read gives the stream back too.
  stream->Release();
  if (!read) {
    std::fprintf(stderr, "cursor: cannot read \"%s\"\n", path);
    return kCursorFailed;
  }
  CursorImage image;
  std::string error;
  if (!DecodeCursorFile(bytes, image, error)) {
    std::fprintf(stderr, "cursor: \"%s\": %s\n", path, error.c_str());
    return kCursorFailed;
  }
  void* cursor = system_->CreateColorCursor(image);
  if (cursor == nullptr) return kCursorFailed;
  *handle = Box(cursor);
  // Only the stored mode changes. If the cursor was hidden, it stays so until RefreshCursorMode or
  // a forced SetCursorMode; an unforced request for mode 1 now finds no difference.
  mode_ = kCursorModeShown;
  return kCursorOk;
}

int32_t CZTCursor::LoadArrowCursor(HENGINECURSOR* handle) {
  if (handle == nullptr) return kCursorInvalidArgument;
  *handle = nullptr;
  void* cursor = system_->CreateArrowCursor();
  if (cursor == nullptr) return kCursorFailed;
  *handle = Box(cursor);
  mode_ = kCursorModeShown;
  return kCursorOk;
}

// Recording the handle is what makes SetCursor and FreeCursor accept it later.
HENGINECURSOR CZTCursor::Box(void* system) {
  HENGINECURSOR handle = new EngineCursorBlock{system};
  handles_.insert(handle);
  return handle;
}

int32_t CZTCursor::FreeCursor(HENGINECURSOR handle) {
  if (handle == nullptr) return kCursorOk;
  // The lookup uses only the pointer's value, so it must come before any access through the
  // handle, which may already be deleted. Erasing here also makes a second free fail.
  if (handles_.erase(handle) == 0) return kCursorInvalidArgument;
  if (handle->system != nullptr) system_->FreeCursor(handle->system);
  delete handle;
  return kCursorOk;
}

int32_t CZTCursor::SetCursor(HENGINECURSOR handle) {
  if (handle == nullptr || !handles_.contains(handle) || handle->system == nullptr) return kCursorInvalidArgument;
  system_->SetCursor(handle->system);
  return kCursorOk;
}

int32_t CZTCursor::RefreshCursorMode() {
  ApplyMode();
  return kCursorOk;
}

int32_t CZTCursor::CenterCursor() {
  int32_t x = 0, y = 0, width = 0, height = 0;
  // A client area of 800 by 600 at 100, 50 puts the cursor at 500, 350.
  if (system_->GetClientArea(x, y, width, height)) system_->WarpCursor(x + width / 2, y + height / 2);
  return kCursorOk;
}

int32_t CZTCursor::ClipCursorToWindow(bool on) {
  if (!on) {
    system_->SetConfinement(nullptr);
    system_->SetCapture(false);
    return kCursorOk;
  }
  // Capture is requested even when there is no client area to confine to.
  system_->SetCapture(true);
  int32_t x = 0, y = 0, width = 0, height = 0;
  if (!system_->GetClientArea(x, y, width, height)) return kCursorOk;
  // The edges are inclusive: x = 100 with width 800 gives a right edge of 899.
  const CursorRect wanted{x, y, x + width - 1, y + height - 1};
  CursorRect current;
  if (!system_->GetConfinement(current) || !(current == wanted)) system_->SetConfinement(&wanted);
  return kCursorOk;
}

}  // namespace qv
