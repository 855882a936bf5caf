// The animation state of the sample's characters as the game sees it through the engine model
// interface ("IEngineModel.Server" or ".Client"): one text per character, so that the server's
// characters and a client's mirror of them can be printed side by side and compared.
//
// A character's text: "<name> <animation> (<playing|stopped>, <looping|once>, rate R)" for the
// tracker the game plays (the built-in one, 255, always at full weight), or "<name> (<why not>)"
// when the object has no model or no animation. The tracker's time is left out: a client's copy runs a little behind
// the server's, while the fields named here replicate exactly.
//
// Threads: main thread only.
#pragma once

#include <string>
#include <vector>

namespace qv {
class CEngineObject;
class IEngineModel;
}  // namespace qv

namespace game {

// The tracker the sample's characters play their walk and idle on.
inline constexpr uint8_t kCharacterTracker = 255;

std::string DescribeCharacterTracker(qv::IEngineModel* model, qv::CEngineObject* object, const char* name);

// "Game: trackers on the <side>: <text>, <text>, ..." ("none" without characters).
std::string TrackerStatesLine(const char* side, const std::vector<std::string>& states);

}  // namespace game
