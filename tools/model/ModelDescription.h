// Model descriptions: the small text form from which content builds make a model file with
// qv-model.
//
// One directive a line; "#" starts a comment; words are separated by spaces or tabs, so names have
// no spaces. The skeleton and clips take tools/anim's directives as they stand (bone, clip, key,
// move, turn: tools/anim/AnimationDescription.h); the model's own directives are:
//   scalar S         the animation set's bounding radius (default 1)
//   child NAME       a child model file whose animations the model borrows (in order)
//   renderstrings N  the number of per-instance render strings (default 0)
//   physics ROOT RADIUS
//                    the physics section: the bone whose body carries the instance, and the
//                    radius used while physics drives it. Without this line, and without body,
//                    constraint, state, piece, pair and extra lines, the file has no extension
//                    section.
//   body BONE SHAPE [at=X,Y,Z] [rot=QX,QY,QZ,QW] [friction=F] [mass=M] [group=G]
//                    a physics body on the bone, placed by the offset (default none) from the
//                    bone, friction (0.4), mass (0.5), collision-group slot (0). SHAPE is
//                    box=HX,HY,HZ (half extents), sphere=R or capsule=R,X1,Y1,Z1,X2,Y2,Z2, in
//                    engine units; the shape's own mass is the body's.
//   constraint KIND BONE_A BONE_B PAX,PAY,PAZ PBX,PBY,PBZ [FIELD ...]
//                    a joint between the bodies of two bones, with its pivots; KIND is ball,
//                    spring, hinge, limitedhinge, ragdoll, wheel or prismatic, and the fields
//                    follow in the constraint stream's order (engine/physics/constraint/
//                    ConstraintStream.cpp): 0, 1, 6, 15, 19, 13 and 15 numbers, each word one
//                    number or a comma-separated group such as an axis X,Y,Z.
//   state NAME [ENABLED,FOLLOW,BLEND ...]
//                    a named physics state: per body in body order, enabled (0 or 1), follow
//                    strength and parent blend; bodies left out are enabled, follow 1, blend 0.
//   piece NAME       a render piece
//   pair FIRST SECOND VALUE
//                    a string pair record with its 32-bit value
//   extra TEXT       the extra string (default empty)
//   remap BONE TARGET
//                    the bone-table entry of a bone (default: the bone itself)
// Bones are named as their bone lines name them.
//
// Threads: any; nothing is shared.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/common/DescriptionTool.h"
#include "tools/model/ModelWriter.h"

namespace qv::tools {

// The model file a description describes, or false with "line N: why".
bool BuildModelFileDesc(std::string_view text, ModelFileDesc& out, std::string& error);

// BuildModelFileDesc, then WriteModelFile; the form qv-model's runner takes.
bool BuildModelFile(std::string_view text, const DescribedFileLoader& loadFile, std::vector<uint8_t>& out,
                    std::string& error);

}  // namespace qv::tools
