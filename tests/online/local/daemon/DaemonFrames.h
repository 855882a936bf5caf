// Frames of the daemon's tests: a hello, a request, and the frames a session answered.
#pragma once

#include <string>
#include <vector>

#include "engine/online/local/daemon/protocol/DaemonTokenFile.h"
#include "engine/online/local/daemon/protocol/DaemonWire.h"

namespace qv::test {

inline std::vector<uint8_t> HelloFrame(const DaemonToken& token, const std::string& persona = "player",
                                       OnlineId wanted = {}, uint32_t version = kProtocolVersion) {
  DaemonWriter writer(DaemonMessage::kHello);
  writer.PutU32(version);
  writer.PutBytes(token.token.data(), token.token.size());
  writer.PutText(persona);
  writer.PutId(wanted);
  return writer.Finish();
}

struct Frame {
  DaemonMessage type;
  std::vector<uint8_t> body;  // after the type
};

// Cuts `bytes` into frames (the test fails on a bad stream).
inline std::vector<Frame> SplitFrames(const uint8_t* bytes, size_t size) {
  DaemonFrameAssembler assembler;
  assembler.Append(bytes, size);
  std::vector<Frame> frames;
  std::vector<uint8_t> body;
  while (assembler.NextFrame(body)) {
    frames.push_back({static_cast<DaemonMessage>(body[0] | body[1] << 8), {body.begin() + 2, body.end()}});
  }
  return frames;
}

inline std::string ErrorText(const Frame& frame) {
  DaemonReader reader(frame.body.data(), frame.body.size());
  return reader.GetText();
}

}  // namespace qv::test
