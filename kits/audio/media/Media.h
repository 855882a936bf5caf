#pragma once
// Media: Ogg Vorbis decoding for the audio kit.
//
// What it is for
// - The voice engine plays what this decodes: short media decoded whole into one buffer, long
//   media decoded piece by piece while they play. Bytes come from an IMediaSource, so media can
//   sit in memory (a bank or package read whole) or be read as they are needed (a file).
// - Decoding is loop-free: a decode ends at the end of the media; looping is the voice's job
//   (it seeks back to frame 0).
//
// Who calls it, on which thread
// - The voice engine and the kit's event layer; tools and tests. A decoder and its source are
//   used by one thread at a time (the voice engine's caller for streamed voices).
//
// Outside input
// - Media bytes come from game data and are outside input. A stream the decoder cannot trust is
//   refused at Open with an error text: not Ogg Vorbis, damaged headers, more than kMaxChannels
//   channels, a rate outside kMinRate..kMaxRate, chained links whose channels or rate differ from
//   the first link, or no known length. Decode never writes more frames than asked; damage met
//   while decoding ends the decode with an error, never a crash or a hang.
#include "kits/audio/media/MediaSource.h"
#include "kits/audio/media/VorbisDecoder.h"
