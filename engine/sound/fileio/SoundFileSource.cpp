/*
 * Serves reads at arbitrary offsets from a stream that may only run forward.
 */
#include "engine/sound/fileio/SoundFileSource.h"

#include <algorithm>

#include "engine/resource/files/FileMgr.h"

namespace qv {

bool SoundFileSource::ReadAt(uint64_t position, uint8_t* buffer, uint32_t bufferSize, uint32_t count) {
  if (stream_->Tell() > position) {
    // The old stream is replaced only after the new one has opened, so a failed reopen leaves it
    // in place.
    StreamInPtr reopened(files_.OpenFile(path_.c_str()));
    if (!reopened) return false;
    stream_ = std::move(reopened);
  }
  if (stream_->Tell() != position) {
    if (stream_->CanSeek()) {
      if (stream_->Seek(position) != 0) return false;
    } else {
      // With no buffer to skip into, each piece would be 0 bytes and the loop would not advance.
      if (bufferSize == 0) return false;
      while (stream_->Tell() < position) {
        const uint64_t piece = std::min<uint64_t>(bufferSize, position - stream_->Tell());
        if (stream_->Read(buffer, piece) != 0) return false;
      }
    }
  }
  return count == 0 || stream_->Read(buffer, count) == 0;
}

}  // namespace qv
