// Animation descriptions: the small text form from which content builds make an animation file
// (a skeleton and its clips) with qv-anim build.
//
// One directive a line; "#" starts a comment; words are separated by spaces or tabs, so names have
// no spaces.
//   bone NAME PARENT X Y Z [rot=QX,QY,QZ,QW]
//                   a bone whose bind sits at (X, Y, Z) from its parent's bind, turned by the
//                   rotation (default none; of any length but 0: it turns as the unit quaternion)
//                   relative to the parent. PARENT names a bone given before, or "-" for the root
//                   (exactly one). At most 255 bones; names differ in their name hash (so not in
//                   case alone). A bind lies at most 1e30 units from the root's origin.
//   clip NAME [transition=MS] [delta] [rows=N]
//                   starts a clip: its cross-fade length in milliseconds (default 0), whether
//                   missing channels mean "no change" instead of the bind pose, and the keys a key
//                   block holds (1 to 254, default 16). The lines below, up to the next clip line,
//                   belong to it. Clip names differ in their name hash (so not in case alone).
//   key TIME [STRING]
//                   a key at TIME milliseconds from the first (0 to 16777215; times ascend), with
//                   a key string reported to listeners as a tracker passes it (at most 255
//                   distinct strings a clip).
//   move BONE X,Y,Z [X,Y,Z ...]
//                   the bone's position relative to its parent at each key (one value per key),
//                   or one value for the whole clip; stored in steps of 0.05 units (at most
//                   1638 units from the parent).
//   turn BONE AXIS DEGREES [DEGREES ...]
//                   the bone's rotation relative to its parent, about AXIS (x, y or z), at each
//                   key, or one angle for the whole clip.
// Words hold no control characters.
// A bone without a move (turn) line in a clip keeps its bind position (rotation), or, in a delta
// clip, does not change. Each bone takes at most one move and one turn line per clip.
//
// Threads: any; nothing is shared.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/anim/AnimationWriter.h"
#include "tools/common/DescriptionTool.h"

namespace qv::tools {

// The animation file a description describes, or false with "line N: why" (or a reason about the
// whole).
bool BuildAnimationFileDesc(std::string_view text, AnimationFileDesc& out, std::string& error);

// BuildAnimationFileDesc, then WriteAnimationFile; the form qv-anim build's runner takes.
bool BuildAnimationFile(std::string_view text, const DescribedFileLoader& loadFile, std::vector<uint8_t>& out,
                        std::string& error);

}  // namespace qv::tools
