/*
 * Builds one line of text per character by asking the model interface one question after another;
 * the first question without a usable answer ends the text with its reason in brackets. The
 * finished texts are then joined into a single console line for one side.
 */
#include "game/TrackerStates.h"

#include <cstdio>

#include "engine/model/interface/EngineModel.h"

namespace game {

std::string DescribeCharacterTracker(qv::IEngineModel* model, qv::CEngineObject* object, const char* name) {
  std::string text = name != nullptr ? name : "?";
  if (model == nullptr) return text + " (no model interface)";
  char file[128] = {};
  if (model->GetModelFileName(object, file, sizeof file) == qv::kModelInvalid) return text + " (not a model instance)";
  if (file[0] == '\0') return text + " (no model)";
  uint32_t handle = qv::kModelNoHandle;
  // A handle of 0 counts as no animation too, even when the call itself succeeds.
  if (model->GetTrackerAnimation(object, kCharacterTracker, &handle) != qv::kModelOk || handle == qv::kModelNoHandle ||
      handle == 0) {
    return text + " (no animation)";
  }
  char animation[64] = {};
  // Without a name the handle stands in as eight hex digits: 0x1a2b prints as 0x00001a2b.
  if (model->GetAnimationName(object, handle, animation, sizeof animation) != qv::kModelOk) {
    std::snprintf(animation, sizeof animation, "0x%08x", handle);
  }
  float rate = 0.0f;
  model->GetTrackerRate(object, kCharacterTracker, &rate);
  const bool playing = model->IsTrackerPlaying(object, kCharacterTracker) == qv::kModelYes;
  const bool looping = model->IsTrackerLooping(object, kCharacterTracker) == qv::kModelYes;
  char state[128];
  std::snprintf(state, sizeof state, " %s (%s, %s, rate %.2f)", animation, playing ? "playing" : "stopped",
                looping ? "looping" : "once", rate);
  return text + state;
}

std::string TrackerStatesLine(const char* side, const std::vector<std::string>& states) {
  std::string line = std::string("Game: trackers on the ") + side + ":";
  if (states.empty()) return line + " none";
  // Two texts "a" and "b" give ": a, b".
  for (size_t i = 0; i < states.size(); ++i) line += (i == 0 ? " " : ", ") + states[i];
  return line;
}

}  // namespace game
