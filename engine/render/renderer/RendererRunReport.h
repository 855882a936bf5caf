// The renderer front end's part of a run report, printed when the video shuts down: what reached
// the device through the user-interface path (batches the UI renderer drew over the UI kit's
// renderer, GetUIBatchesDrawn) and how many model pose buffers the frame starts handed node
// transforms to (GetPoseBuffersSubmitted), and the last screenshot saved with its colours at the
// report's probe points (ScreenshotReport.h, when one was saved):
//   "[render] UI batches drawn: N"
//   "[render] pose buffers submitted: N"
//   "[render] screenshot <name> saved, W x H: <probe> (x, y) R r G g B b A a; ..."
//
// Who calls it: the video glue's ShutdownVideo, once rendering is suspended (the ring drained, so
// the counts are final) and before the renderer is destroyed.
//
// Threads: main thread.
#pragma once

#include <string>
#include <vector>

namespace qv {

// The report's lines (without line ends).
std::vector<std::string> FormatRendererRunReport();
// Prints them to the console.
void ReportRendererRun();

}  // namespace qv
