/*
 * Turns one sine formula into 16-bit samples or a complete Ogg Vorbis stream in memory. Both paths
 * take their values from Sample, so a decoded stream can be compared with the output of
 * SynthesiseTone. EncodeTone feeds chunks of floats to the Vorbis encoder, moves its packets into
 * an Ogg stream and appends each finished page to the caller's vector.
 */
#include "tools/sound/media/ToneWriter.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qvtools {
namespace {

// The page points into memory the Ogg stream owns, so it has to be copied before the next call on
// that stream.
void Append(std::vector<uint8_t>& out, const ogg_page& page) {
  out.insert(out.end(), page.header, page.header + page.header_len);
  out.insert(out.end(), page.body, page.body + page.body_len);
}

// Works from the absolute frame number, so the phase runs on unbroken between the chunks of
// EncodeTone. At 12000 Hz and rate 48000, frame 1 is a quarter turn and gives the full amplitude.
double Sample(const SToneParams& tone, uint64_t frame) {
  constexpr double kTwoPi = 6.283185307179586;
  return tone.amplitude * std::sin(kTwoPi * tone.frequency * static_cast<double>(frame) / tone.rate);
}

}  // namespace

std::vector<int16_t> SynthesiseTone(const SToneParams& tone) {
  std::vector<int16_t> pcm(tone.frames * static_cast<uint64_t>(tone.channels));
  // An amplitude of at most 1 keeps the result within 16 bits: 0.5 at the sine's peak gives
  // 16383.5, rounded to 16384.
  for (uint64_t f = 0; f < tone.frames; ++f)
    for (int c = 0; c < tone.channels; ++c)
      pcm[f * tone.channels + c] = static_cast<int16_t>(std::lround(Sample(tone, f) * 32767.0));
  return pcm;
}

bool EncodeTone(const SToneParams& tone, std::vector<uint8_t>& out, std::string* error) {
  out.clear();
  vorbis_info info;
  vorbis_info_init(&info);
  if (vorbis_encode_init_vbr(&info, tone.channels, tone.rate, tone.quality) != 0) {
    vorbis_info_clear(&info);
    if (error) *error = "the Vorbis encoder refuses these channels, rate or quality";
    return false;
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_comment_add_tag(&comment, "ENCODER", "qv-tone");
  vorbis_dsp_state dsp;
  vorbis_block block;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, static_cast<int>(tone.serial));

  ogg_packet id, comm, code;
  vorbis_analysis_headerout(&dsp, &comment, &id, &comm, &code);
  ogg_stream_packetin(&stream, &id);
  ogg_stream_packetin(&stream, &comm);
  ogg_stream_packetin(&stream, &code);
  // Flushing forces the header packets out without waiting for a full page, so the audio starts on
  // a fresh page, as Ogg Vorbis requires.
  ogg_page page;
  while (ogg_stream_flush(&stream, &page) != 0) Append(out, page);

  constexpr uint64_t kChunk = 4096;
  uint64_t frame = 0;
  bool ended = false;
  while (!ended) {
    // 48000 frames take eleven full chunks and one of 2944; the next pass finds n at 0, which
    // makes the encoder finish and mark its last packet.
    const uint64_t n = std::min(kChunk, tone.frames - frame);
    if (n == 0) {
      vorbis_analysis_wrote(&dsp, 0);  // end of input
    } else {
      float** buffers = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
      for (uint64_t i = 0; i < n; ++i) {
        const auto v = static_cast<float>(Sample(tone, frame + i));
        for (int c = 0; c < tone.channels; ++c) buffers[c][i] = v;
      }
      vorbis_analysis_wrote(&dsp, static_cast<int>(n));
      frame += n;
    }
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
        ogg_stream_packetin(&stream, &packet);
        while (ogg_stream_pageout(&stream, &page) != 0) {
          Append(out, page);
          if (ogg_page_eos(&page)) ended = true;
        }
      }
    }
    if (n == 0) ended = true;
  }
  while (ogg_stream_flush(&stream, &page) != 0) Append(out, page);

  // The info goes last because the encoder state refers to it.
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return true;
}

}  // namespace qvtools
