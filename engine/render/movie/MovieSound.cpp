/*
 * Keeps the process-wide sound sink in an atomic pointer and passes it, with the fixed track list,
 * to the decoder kit on each ApplyMovieSoundSetup call.
 */
#include "engine/render/movie/MovieSound.h"

#include <atomic>

#include "kits/video/MovieDecoder.h"

namespace qv {
namespace {
std::atomic<videokit::ISoundSink*> g_sink{nullptr};
}  // namespace

void SetMovieSoundSink(videokit::ISoundSink* sink) { g_sink.store(sink, std::memory_order_release); }

videokit::ISoundSink* GetMovieSoundSink() { return g_sink.load(std::memory_order_acquire); }

void ApplyMovieSoundSetup() {
  videokit::SetSoundSink(GetMovieSoundSink());
  videokit::SetSoundTracks(kMovieSoundTracks);
}

}  // namespace qv
