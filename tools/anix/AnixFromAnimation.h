// Property-track data made from an animation description's clips, so that content written once as
// a skeleton with keyed clips (tools/anim's or tools/model's text form) also plays through the
// engine's property-track pose jobs.
//
// What is made (AnixWriter.h writes it)
// - The data set's id is the name hash (ComputeNameHash) of its name.
// - Each clip becomes a clip of the same name with one chunk over its first to its last key. Every
//   bone of the skeleton is a track named like the bone with two slots: "Pos" (UAVT, keyed
//   vectors) and "Rotation" (UAQT, keyed quaternions), a value at every key of the clip: the
//   bone's place relative to its parent, as the clip's move and turn lines give it or, where the
//   clip has none, as the bind gives it. The root's values are relative to the model's origin.
// - A clip with key strings gets the track "Null" with the slot "Key-Strings" (STRI): one event a
//   key string, at its key's time, and the clip's distinct strings in the stream's "KeyString"
//   block.
// - The header block embeds a set of one bone named like the data set and the clips' records
//   (names, key times, key strings, cross-fade lengths): what an animation set's import of the
//   data reads.
// Delta clips (missing channels meaning "no change") have no counterpart and are refused.
//
// Threads: plain functions of their arguments.
#pragma once

#include <string>

#include "tools/anim/AnimationWriter.h"
#include "tools/anix/AnixWriter.h"

namespace qv::tools {

// False with the reason (no clips, a delta clip, a clip without keys, an empty name).
bool BuildAnixFromAnimation(const AnimationFileDesc& animation, const std::string& dataSetName, AnixFileDesc& out,
                            std::string& error);

}  // namespace qv::tools
