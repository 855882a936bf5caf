// The process's user-interface renderer made over a kit renderer that records what it displays,
// as the renderer's start would make it (here with the ring single-threaded, so a draw posted
// through the renderer interface has run when the post returns); forgotten when the object goes.
#pragma once

#include "engine/render/ui/UIRenderer.h"
#include "tests/render/ui/FakeKitRenderer.h"

namespace qv::test {

struct RecordingUIRenderer {
  RecordingUIRenderer() { CreateUIRendererService(factory); }
  ~RecordingUIRenderer() { ForgetUIRendererService(); }
  RecordingUIRenderer(const RecordingUIRenderer&) = delete;
  RecordingUIRenderer& operator=(const RecordingUIRenderer&) = delete;

  FakeKitScript script;
  CFakeKitFactory factory{script};
};

}  // namespace qv::test
