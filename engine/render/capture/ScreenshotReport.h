// The run report's account of the last screenshot saved: its file, its size and its colours at its
// centre and at the run report's probe points ("Render.Report.Probes", FrameReport.h), read from
// the pixels the file was written from:
//   "[render] screenshot <name> saved, W x H: centre (W/2, H/2) R r G g B b A a; <probe> (x, y) R r
//   G g B b A a; ..." (a point outside the picture reads "outside")
// Nothing is printed when no screenshot was saved.
//
// Who calls it: SaveFrontBufferToFile records each screenshot it saved (render thread); the
// renderer's run report formats the line at stop (main thread). A mutex guards the record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

// Pixels B, G, R, A, rows top first, `rowBytes` apart.
void RecordSavedScreenshot(const char* fileName, const uint8_t* pixels, uint32_t width, uint32_t height,
                           uint32_t rowBytes);
// The report's lines (none without a screenshot).
std::vector<std::string> FormatScreenshotReport();
// Forgets the record.
void ClearScreenshotReport();

}  // namespace qv
