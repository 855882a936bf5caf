// A recording back end for the post passes: it keeps the bound set as the state machine would
// (a bind replaces it, a restore puts the saved one back), names sets by labels the test gives,
// and logs each operation as a short line. A draw line reads
// "<material> -> <label> <width>x<height> t<technique>"; each draw also keeps the float values of
// its block as they were when it drew.
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/render/params/ParameterBlock.h"
#include "engine/render/post/PostBlocks.h"
#include "engine/render/post/PostPassBackend.h"
#include "engine/render/targets/RenderTargetSet.h"

namespace qv::test {

// Stands in for the renderer behind the post passes and turns what they ask for into text that a
// test can compare. Constructing the recorder installs it as the back end. BindTarget and
// RestoreTarget move the bound pointer, and DrawPass names whatever is bound at that moment, so a
// draw line shows where the pass really landed. The same draw goes into draws, with its float
// parameters, and into log, in order with the other target operations. A test sets state and
// refuseBinds beforehand to steer the code it runs.
struct RecordedDraw {
  std::string line;
  // Parameter id -> the floats of a float, float3 or float4 entry.
  std::map<uint32_t, std::vector<float>> values;

  // An absent parameter, or one whose type is not recorded, gives an empty vector, so a comparison
  // fails plainly instead of throwing.
  std::vector<float> Value(const char* name) const {
    const auto found = values.find(PostParam(name));
    return found != values.end() ? found->second : std::vector<float>{};
  }
};

class RecordingPostBackend final : public IPostPassBackend {
 public:
  RecordingPostBackend() { SetPostPassBackend(this); }
  // Uninstalls the recorder so that the pass code is not left with a pointer to a destroyed
  // object.
  ~RecordingPostBackend() override { SetPostPassBackend(nullptr); }

  // A set without a label reads "?" and a null set "none", so a forgotten label can be told from a
  // missing target.
  std::string Label(const CRenderTargetSet* set) const {
    if (set == nullptr) return "none";
    const auto found = labels.find(set);
    return found != labels.end() ? found->second : "?";
  }
  std::string Sized(const CRenderTargetSet* set) const {
    if (set == nullptr) return "none";
    return Label(set) + " " + std::to_string(set->GetWidth()) + "x" + std::to_string(set->GetHeight());
  }

  std::vector<std::string> DrawLines() const {
    std::vector<std::string> out;
    for (const RecordedDraw& draw : draws) out.push_back(draw.line);
    return out;
  }
  // Returns the first draw whose line begins with the material's name; rfind from position 0 tests
  // the start alone. The pointer goes into draws, so a later draw or a clear can invalidate it.
  const RecordedDraw* FindDraw(PostMaterial material) const {
    for (const RecordedDraw& draw : draws) {
      if (draw.line.rfind(PostMaterialName(material), 0) == 0) return &draw;
    }
    return nullptr;
  }

  RenderMachineState GetState() override { return state; }
  // Layouts are not tracked, so the saved layout is 0 whatever was bound.
  SavedPostTarget SaveTarget() override {
    SavedPostTarget saved;
    saved.record.set = TRenderRef<CRenderTargetSet>(bound);
    saved.layout = 0;
    log.push_back("save " + Label(bound));
    return saved;
  }
  bool RestoreTarget(const SavedPostTarget& saved) override {
    bound = saved.record.set.Get();
    log.push_back("restore " + Label(bound));
    return true;
  }
  // The line is logged before the refusal is checked, so a refused bind still appears in the log
  // while bound keeps its earlier set.
  bool BindTarget(CRenderTargetSet* set, int32_t layout, uint32_t clearFlags) override {
    log.push_back("bind " + Label(set) + " layout " + std::to_string(layout) + " clear " +
                  std::to_string(clearFlags));
    if (refuseBinds) return false;
    bound = set;
    return true;
  }
  bool ResolveTarget(uint32_t flags) override {
    log.push_back("resolve " + std::to_string(flags));
    return true;
  }
  // Forgetting, like resolving, is logged without touching bound; the target changes back only on
  // a restore or another bind.
  bool ForgetTarget() override {
    log.push_back("forget");
    return true;
  }
  bool CopyViewToLastFrame() override {
    log.push_back("copy to last frame");
    return true;
  }
  void BindFrameMapConstants(CRenderTargetSet& set) override { log.push_back("frame maps " + Label(&set)); }
  void ClearFrameMapConstants() override { log.push_back("clear frame maps"); }
  void DrawPass(PostMaterial material, const CParameterBlock* block, uint32_t technique) override {
    RecordedDraw draw;
    draw.line =
        std::string(PostMaterialName(material)) + " -> " + Sized(bound) + " t" + std::to_string(technique);
    if (block != nullptr) {
      for (const uint8_t* e = block->BeginEntries(); e != block->EndEntries();
           e = CParameterBlock::NextEntry(e)) {
        // Entries of other types are skipped because their bytes cannot be read as a plain list of
        // floats.
        const uint32_t type = GetParameterKeyType(CParameterBlock::GetEntryKey(e));
        if (type != kParameterTypeFloat && type != kParameterTypeFloat3 && type != kParameterTypeFloat4)
          continue;
        // The count comes from the entry's size, so 12 bytes give 3 floats. The entry is a raw
        // byte pointer, and memcpy reads it without relying on float alignment.
        std::vector<float> values(CParameterBlock::GetEntryValueSize(e) / sizeof(float));
        std::memcpy(values.data(), CParameterBlock::GetEntryValue(e), values.size() * sizeof(float));
        draw.values[GetParameterKeyId(CParameterBlock::GetEntryKey(e))] = values;
      }
    }
    log.push_back("draw " + draw.line);
    draws.push_back(draw);
  }
  // Markers are counted apart from the log, so expected logs need not list them and a test can
  // check that begins and ends balance.
  void BeginMarker(const char* name) override { markers.push_back(name); }
  void EndMarker() override { ++markerEnds; }

  RenderMachineState state = RenderMachineState::kViewSet;
  bool refuseBinds = false;
  // A plain pointer that owns nothing; a set must stay alive while it is bound here.
  CRenderTargetSet* bound = nullptr;
  std::map<const CRenderTargetSet*, std::string> labels;
  std::vector<std::string> log;
  std::vector<RecordedDraw> draws;
  std::vector<std::string> markers;
  size_t markerEnds = 0;
};

}  // namespace qv::test
