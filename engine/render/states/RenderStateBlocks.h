// Saved render-state blocks: the passes that change a handful of render states for their draws
// (draw primitives, translucent, deferred lighting, and the three light-volume variants) bracket
// them with a Begin and an End. Begin saves the block's states as the device holds them and sets
// the block's values; End writes the saved values back, so the states after End equal those
// before Begin.
//
//   block                    saves (and sets, in this order)
//   draw primitives          ZENABLE, ZWRITEENABLE, CULLMODE, FILLMODE, ALPHABLENDENABLE; sets
//                            CULLMODE NONE, FILLMODE SOLID, ALPHABLENDENABLE TRUE
//   translucent              ZWRITEENABLE FALSE, ZENABLE TRUE, ALPHABLENDENABLE TRUE,
//                            SEPARATEALPHABLENDENABLE TRUE, SRCBLENDALPHA ZERO, DESTBLENDALPHA ONE
//   deferred lighting        ZWRITEENABLE FALSE, ALPHABLENDENABLE TRUE, SRCBLEND ONE, DESTBLEND ONE
//   light volume, inside     ZENABLE TRUE, ZFUNC GREATEREQUAL, CULLMODE CW, STENCILENABLE TRUE
//   light volume, stencil    ZENABLE TRUE, COLORWRITEENABLE 0, COLORWRITEENABLE1-3 0,
//                            ZFUNC LESSEQUAL, CULLMODE CW, STENCILENABLE TRUE,
//                            TWOSIDEDSTENCILMODE FALSE, STENCILPASS INCR, STENCILFUNC ALWAYS
//   light volume, outside    ZENABLE TRUE, ZFUNC LESSEQUAL, CULLMODE CCW, STENCILENABLE TRUE
//
// Each block has one set of saved values, so it cannot nest with itself: a Begin of a block that
// is already begun does nothing and answers false (a second save would overwrite the states to
// restore with the block's own values), and an End without a Begin does nothing and answers false.
// Different blocks nest freely.
//
// Threads: render thread only. Without a device every operation answers false.
#pragma once

namespace qv {

bool BeginDrawPrimStates();
bool EndDrawPrimStates();
bool BeginTranslucentStates();
bool EndTranslucentStates();
bool BeginDeferredLightingStates();
bool EndDeferredLightingStates();
bool BeginLightVolumeInsideStates();
bool EndLightVolumeInsideStates();
bool BeginLightVolumeStencilStates();
bool EndLightVolumeStencilStates();
bool BeginLightVolumeOutsideStates();
bool EndLightVolumeOutsideStates();

}  // namespace qv
