// IEngineCursor: the mouse-cursor service as the game module sees it ("IEngineCursor.Default",
// also answered by the engine client's GetCursor). It shows or hides the cursor, loads cursor
// files (.cur, and the first frame of an .ani) and the system arrow, makes one of them current,
// centres the cursor in the game window and confines it to the window's client area.
//
// This header links nothing: the game module includes it and reaches the service through the
// registry. Cursor handles are opaque blocks owned by the caller until given back to FreeCursor.
//
// Results: 0 success, 1 failure, 60 invalid argument, 83 unsupported, 86 yes.
//
// Threads: main thread only.
#pragma once

#include <cstdint>

#include "engine/core/registry/InterfaceRegistry.h"

namespace qv {

inline constexpr char kEngineCursorInterfaceName[] = "IEngineCursor.Default";

inline constexpr int32_t kCursorOk = 0;
inline constexpr int32_t kCursorFailed = 1;
inline constexpr int32_t kCursorInvalidArgument = 60;
inline constexpr int32_t kCursorUnsupported = 83;
inline constexpr int32_t kCursorYes = 86;

// Cursor modes: 0 hidden, 1 shown; other values are stored but change nothing.
inline constexpr uint32_t kCursorModeHidden = 0;
inline constexpr uint32_t kCursorModeShown = 1;

struct EngineCursorBlock;  // opaque; holds the system cursor
using HENGINECURSOR = EngineCursorBlock*;

// Operations in slot order, after IBaseInterface's destructor (0) and GetClassName (1).
class IEngineCursor : public IBaseInterface {
 public:
  // Applies and stores the mode when it differs from the stored one or force is set.
  virtual int32_t SetCursorMode(uint32_t mode, bool force) = 0;                 // 2
  virtual int32_t GetCursorMode(uint32_t* mode) = 0;                            // 3
  virtual int32_t IsCursorModeSupported(uint32_t mode) = 0;                     // 4
  // A game file (from an archive or a loose file); the stored mode becomes 1, not applied.
  virtual int32_t LoadCursorFile(const char* path, HENGINECURSOR* handle) = 0;  // 5
  virtual int32_t LoadArrowCursor(HENGINECURSOR* handle) = 0;                   // 6
  virtual int32_t FreeCursor(HENGINECURSOR handle) = 0;                         // 7
  virtual int32_t SetCursor(HENGINECURSOR handle) = 0;                          // 8
  virtual int32_t RefreshCursorMode() = 0;                                      // 9
  virtual int32_t CenterCursor() = 0;                                           // 10
  virtual int32_t ClipCursorToWindow(bool on) = 0;                              // 11
};

}  // namespace qv
