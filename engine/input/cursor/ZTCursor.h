// The cursor service: CZTCursor, registered as "IEngineCursor.Default" (EngineCursor.h is the face
// the game module includes). It shows or hides the cursor, loads cursor files through the file
// manager and decodes them in memory (CursorFile.h; archive members need no temporary file), hands
// out the system arrow, and centres and confines the cursor in the game window's client area.
//
// Contract
// - Callers: the game module (through the registry or the engine client's GetCursor) and the
//   engine client.
// - The window system is reached through ICursorSystem (CursorSystem.h): SDL2 for the registered
//   instance, a fake in tests.
// - Showing and hiding keep a display count of our own, as SDL keeps none: each request moves it
//   by one and the cursor is visible while it is 0 or more. Mode 0 hides until the count is
//   negative, mode 1 shows until it is 0 or more; each loop asks at least once.
// - SetCursorMode with the stored mode and no force does nothing at all.
// - Confinement is set only when none is set or it differs from the client rectangle.
// - The service knows the handles it handed out: SetCursor and FreeCursor refuse (60) any other,
//   including one already freed, without touching it.
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <unordered_set>

#include "engine/input/cursor/CursorSystem.h"
#include "engine/input/cursor/EngineCursor.h"

namespace qv {

class CFileMgr;

// What a cursor handle points to.
struct EngineCursorBlock {
  void* system = nullptr;
};

class CZTCursor final : public IEngineCursor {
 public:
  // The registered instance: SDL and the process's file manager.
  CZTCursor();
  CZTCursor(ICursorSystem& system, CFileMgr& files);

  const char* GetClassName() const override { return "CZTCursor"; }
  int32_t SetCursorMode(uint32_t mode, bool force) override;
  int32_t GetCursorMode(uint32_t* mode) override;
  int32_t IsCursorModeSupported(uint32_t mode) override;
  int32_t LoadCursorFile(const char* path, HENGINECURSOR* handle) override;
  int32_t LoadArrowCursor(HENGINECURSOR* handle) override;
  int32_t FreeCursor(HENGINECURSOR handle) override;
  int32_t SetCursor(HENGINECURSOR handle) override;
  int32_t RefreshCursorMode() override;
  int32_t CenterCursor() override;
  int32_t ClipCursorToWindow(bool on) override;

  int32_t DisplayCount() const { return displayCount_; }

 private:
  void ApplyMode();
  int32_t ShowStep(bool show);
  HENGINECURSOR Box(void* system);

  ICursorSystem* system_;
  CFileMgr* files_;
  uint32_t mode_ = kCursorModeShown;
  int32_t displayCount_ = 0;
  std::unordered_set<EngineCursorBlock*> handles_;
};

}  // namespace qv
