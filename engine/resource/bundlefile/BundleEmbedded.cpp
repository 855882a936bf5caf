// The walk over a bundle's embedded records.

#include "engine/core/stream/BoundedStreamIn.h"
#include "engine/resource/bundlefile/BundleFile.h"
#include "engine/resource/bundlefile/BundleReadSupport.h"

namespace qv {

// Steps through the records in file order, starting where the stream stands, so contents must
// already be filled by ReadBundleContents. Each pass reads an 8-byte head, checks it against the
// name block and the stream's size, then lends the visitor a bounded view of the data. Finishing
// that view puts the stream at the next head, however little the visitor read.
BundleWalk ReadBundleEmbedded(IStreamIn& stream, const BundleContents& contents,
                              const BundleEmbeddedVisitor& visitor, std::string& error) {
  error.clear();
  const uint32_t count = contents.header.embeddedCount;
  const uint64_t size = stream.Size();
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t head[kBundleEmbeddedHeadSize];
    if (stream.Read(head, sizeof(head)) != 0) {
      error = FormatText("the file ends inside embedded record %u", i);
      return BundleWalk::kRefused;
    }
    const uint32_t nameOffset = LoadU32(head);
    const uint32_t dataSize = LoadU32(head + 4);
    const char* name = contents.NameAt(nameOffset);
    if (name == nullptr) {
      error = FormatText("embedded record %u's name offset %u lies outside the %u-byte name block", i,
                         nameOffset, contents.header.nameBlockSize);
      return BundleWalk::kRefused;
    }
    const uint64_t position = stream.Tell();
    // Clamped to 0, since an unsigned subtraction would wrap to a huge value if the position were
    // beyond the size.
    const uint64_t remaining = size > position ? size - position : 0;
    if (dataSize > remaining) {
      error = FormatText("embedded record %u (\"%s\") of %u bytes runs past the end of the file", i, name,
                         dataSize);
      return BundleWalk::kRefused;
    }
    // Refused before this record is handed on, rather than after it has been loaded.
    const uint32_t later = count - 1 - i;
    // With 2 later records, 16 bytes must follow this one's data: 100 remaining and a dataSize of
    // 90 leave 10, which is refused.
    if (uint64_t{later} * kBundleEmbeddedHeadSize > remaining - dataSize) {
      error = FormatText("the file ends before the %u embedded records after record %u", later, i);
      return BundleWalk::kRefused;
    }

    CBoundedStreamIn data(stream, dataSize);
    const bool goOn = visitor ? visitor(name, dataSize, data) : true;
    // Tested before the visitor's answer, so a stream failure gives kRefused even when the visitor
    // asked to stop.
    if (data.Finish() != 0 || stream.HasError()) {
      error = FormatText("the bundle stream failed inside embedded record %u (\"%s\")", i, name);
      return BundleWalk::kRefused;
    }
    if (!goOn) return BundleWalk::kStopped;
  }
  return BundleWalk::kDone;
}

}  // namespace qv
