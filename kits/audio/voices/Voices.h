#pragma once
// Voices: the audio kit's voice engine over OpenAL Soft.
//
// What it is for
// - Plays decoded media as voices: short media from a clip (one OpenAL buffer, shared by every
//   voice that plays it) or long media from a streaming decoder (a few buffers queued on the
//   voice's source and refilled by Update). Voices loop or play once, have a gain, a 3D position
//   and orientation and a radius, fade out linearly when stopped, pause and resume, and may start
//   at a frame offset (markers).
// - OpenAL does the mixing, resampling, panning and distance attenuation; this layer only maps
//   voices onto sources and the listener. Only mono media are positioned in 3D (OpenAL plays
//   multi-channel buffers unpanned).
// - Distance: a positional voice with a radius R uses OpenAL's linear-clamped distance model with
//   max distance R and reference distance R * kReferenceFraction, so it is at full gain near the
//   emitter, falls linearly and is silent at and past R. The linear model is chosen because a
//   radius is where a sound ends: the inverse model never reaches zero, so a voice past its radius
//   would still be heard. Radius 0 means no attenuation.
// - Output: the default device, or the loopback device (stereo 16-bit at a chosen rate) that
//   renders into the caller's memory through Render, for tests and headless runs. When no device
//   opens, the engine runs without output: voices still exist and play silently on the engine's
//   clock (their play position moves at their media's rate, a one-shot ends once its length has
//   passed, a looped one lasts until stopped), so callers go on as if sound played.
//
// Who calls it, on which thread
// - The kit's event layer (and tests and benchmarks). One thread at a time uses an engine: the
//   thread that owns it calls every function, Update included, regularly (the sound thread ticks
//   every 16 ms). An OpenAL context is current per process, so one engine is open at a time.
//
// Time
// - Fades run on the output's clock: frames rendered for the loopback device, the engine's clock
//   (the steady clock unless SetClock gives another) for a device or no output. Gains are set at
//   each Update; OpenAL smooths each step. Voices without output play on the same clock.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "kits/audio/media/Media.h"
#include "kits/audio/voices/VoiceEngine.h"
