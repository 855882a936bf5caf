/*
 * Gathers the user-interface batch count, the pose buffer count and the screenshot lines into one
 * list of strings, in that order, then prints the list to the console line by line.
 */
#include "engine/render/renderer/RendererRunReport.h"

#include "engine/model/render/PoseSubmissions.h"
#include "engine/render/capture/ScreenshotReport.h"
#include "engine/render/ui/UIRenderer.h"
#include "modules/console/ConsoleRepository.h"

namespace qv {

namespace {

// The colour of the renderer's run-report lines.
constexpr uint32_t kReportColour = 0xff007f7fu;

}  // namespace

std::vector<std::string> FormatRendererRunReport() {
  std::vector<std::string> lines = {
      "[render] UI batches drawn: " + std::to_string(GetUIBatchesDrawn()),
      "[render] pose buffers submitted: " + std::to_string(GetPoseBuffersSubmitted())};
  for (std::string& line : FormatScreenshotReport()) lines.push_back(std::move(line));
  return lines;
}

void ReportRendererRun() {
  for (const std::string& line : FormatRendererRunReport()) {
    // The text is an argument and not the format, so a percent sign in a screenshot name prints as
    // it stands.
    GetConsoleRepository().Print(kReportColour, 0, "%s\n", line.c_str());
  }
}

}  // namespace qv
