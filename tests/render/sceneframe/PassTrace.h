// The pass trace of a scene view read from the null device's call log: the markers as an indented
// tree, with the clears, user clip planes, fill modes and draws inside them. Two identical frames
// give identical traces; PipelineMarkers keeps only the frame pipeline's own markers ("Scene.*"),
// which do not depend on what the passes inside them draw.
#pragma once

#include <string>
#include <vector>

#include "kits/device/null/NullDevice.h"

namespace qv::test {

inline std::vector<std::string> PassTrace(const std::vector<devicekit::null::Call>& log) {
  using devicekit::null::CallKind;
  std::vector<std::string> lines;
  std::string indent;
  for (const devicekit::null::Call& call : log) {
    switch (call.kind) {
      case CallKind::BeginMarker:
        lines.push_back(indent + call.text);
        indent += "  ";
        break;
      case CallKind::EndMarker:
        if (indent.size() >= 2) indent.resize(indent.size() - 2);
        break;
      case CallKind::Clear:
        lines.push_back(indent + "clear " + std::to_string(call.args[1]));
        break;
      case CallKind::SetClipPlane:
        lines.push_back(indent + "clip plane " + std::to_string(call.args[0]));
        break;
      case CallKind::SetRenderState:
        if (call.args[0] == static_cast<uint32_t>(devicekit::RenderState::ClipPlaneEnable)) {
          lines.push_back(indent + "clip enable " + std::to_string(call.args[1]));
        } else if (call.args[0] == static_cast<uint32_t>(devicekit::RenderState::FillMode)) {
          lines.push_back(indent + "fill " + std::to_string(call.args[1]));
        }
        break;
      case CallKind::DrawPrimitive:
      case CallKind::DrawIndexedPrimitive:
        lines.push_back(indent + "draw");
        break;
      default:
        break;
    }
  }
  return lines;
}

// The "Scene.*" markers in order, each with its depth among them.
inline std::vector<std::string> PipelineMarkers(const std::vector<devicekit::null::Call>& log) {
  std::vector<std::string> markers;
  std::vector<bool> open;  // per open marker: is it a pipeline marker
  int depth = 0;
  for (const devicekit::null::Call& call : log) {
    if (call.kind == devicekit::null::CallKind::BeginMarker) {
      const bool ours = call.text.rfind("Scene.", 0) == 0;
      if (ours) markers.push_back(std::string(2 * depth, ' ') + call.text);
      open.push_back(ours);
      depth += ours ? 1 : 0;
    } else if (call.kind == devicekit::null::CallKind::EndMarker && !open.empty()) {
      depth -= open.back() ? 1 : 0;
      open.pop_back();
    }
  }
  return markers;
}

}  // namespace qv::test
