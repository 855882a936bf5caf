// How the renderer's start-up tells of a step that failed and was skipped: one console line,
// "[render] start-up step failed: <step>; the renderer runs on without it". Any thread.
#pragma once

namespace qv {

void ReportFailedRenderStep(const char* step);

}  // namespace qv
