// Key decoding: one layer's bones sampled from its key blocks into dense lanes.
//
// - DecodeKeys reads one row of one key block (the request's key within its block) and
//   interpolates towards the next row by the fraction x. Each bone of the lists is mapped to the
//   data set's bone through the request's remap: a bone the data set lacks takes the using set's
//   bind value, a bone without a channel in the block the data set's bind value; with the delta
//   flag both become no change (zero translation, identity rotation) instead.
//   Row rule: the next row is one on, except at the last block of a chain when the row is at
//   least R (the final key is its own successor). With (u, f) of the row and (u', f') of the next:
//   - positions: v = f / 255, w = (f' / 255 - v) x when u' = u, else (1 - v) x (the row's segment
//     runs to its end); the value is k[u] + (k[u + 1] - k[u]) (v + w);
//   - rotations: t = (D - f / 255) x + f / 255 with D = f' / 255 when u' = u, else 1; the value is
//     Slerp(k[u], k[u + 1], t).
//   Constant channels give their constant without reading sub-keys.
// - DecodeOrBind decodes when the request's key data is locked, else gives every bone the using
//   set's bind values (or no change with the delta flag).
// - DecodeLayer cross-fades a layer from its previous key to its next (see below).
//
// Every read is bounded by the sizes registered in the context, even though the loader validates
// key chains: a block whose header, rows or the request's row lie outside what was registered
// gives the whole list its fallback values, and a channel whose number, constant or sub-keys lie
// outside gives that bone its fallback. Nothing damaged is ever read past its end.
//
// Output lanes are dense: out.positions[i] belongs to lists.positions[i], out.rotations[i] to
// lists.rotations[i].
//
// Threads: one context per thread.
#pragma once

#include <cstdint>

#include "engine/animation/pose/PoseContext.h"
#include "engine/animation/pose/PoseLayer.h"

namespace qv {

void DecodeKeys(const PoseContext& context, const KeyRequest& request, const BoneLists& lists, float fraction,
                bool delta, PoseLanes& out);

// The fallback of a whole request: the using set's local bind values of the listed bones, or no
// change when delta is set.
void BindBones(const PoseContext& context, const KeyRequest& request, const BoneLists& lists, bool delta,
               PoseLanes& out);

void DecodeOrBind(const PoseContext& context, const KeyRequest& request, const BoneLists& lists, float fraction,
                  bool delta, PoseLanes& out);

// The layer at its fraction between the previous key of its previous animation and the next key of
// its animation.
// - Both requests have a block: with the same animation and the next key equal to the previous key
//   or one on, one decode of the previous request at the fraction covers the step. Otherwise both
//   keys are decoded at fraction 0 (the next one into `other`) and blended: positions lerp, rotations
//   Slerp by the fraction.
// - Either request without a block: every listed bone takes the using set's local bind values.
void DecodeLayer(const PoseLayer& layer, PoseContext& context, const KeyRequest& next, const KeyRequest& previous,
                 bool delta, const BoneLists& lists, PoseLanes& other, PoseLanes& out);

}  // namespace qv
