// Where the game window's client area lies on the screen, which the mouse needs to turn client
// points into screen points and to measure the cursor's offset from the centre. Main thread.
#pragma once

#include <cstdint>
#include <functional>

namespace qv {

struct ClientArea {
  int32_t left = 0;  // screen position of the client area's top-left corner
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;

  int64_t CentreX() const { return int64_t{left} + width / 2; }
  int64_t CentreY() const { return int64_t{top} + height / 2; }
};

using ClientAreaSource = std::function<ClientArea()>;

// The main game window's client area; all zero when there is no window.
ClientArea GetMainClientArea();

}  // namespace qv
