// Movie sound: the set-up every movie open runs (the sound output and tracks 0-4) and the output
// the decoder's sound tracks go to.
//
// Threads: SetMovieSoundSink on the main thread while no movie plays; ApplyMovieSoundSetup on the
// thread that opens players (the render thread).
#pragma once

#include <array>
#include <cstdint>

namespace videokit {
class ISoundSink;
}

namespace qv {

inline constexpr std::array<uint32_t, 5> kMovieSoundTracks = {0, 1, 2, 3, 4};

// Null: movies play without sound.
void SetMovieSoundSink(videokit::ISoundSink* sink);
videokit::ISoundSink* GetMovieSoundSink();
// Hands the decoder the sink and the tracks.
void ApplyMovieSoundSetup();

}  // namespace qv
