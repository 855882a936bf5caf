// Bundles, as the engine's bundle reader reads them.

#include "engine/core/stream/Stream.h"
#include "engine/resource/bundlefile/BundleFile.h"
#include "tools/dump/DumpFormats.h"

namespace qv::tools {

namespace {

// Holds what the JSON needs from one embedded resource after the walk has moved past it; the name
// is a copy.
struct EmbeddedRecord {
  uint32_t nameOffset;
  std::string name;
  uint32_t size;
  uint64_t offset;  // of its data in the file
};

}  // namespace

// Reads the tables first, then walks the embedded resources, and writes JSON only once both have
// succeeded.
bool DumpBundle(IStreamIn& stream, JsonWriter& out, std::string& error) {
  BundleContents contents;
  if (!ReadBundleContents(stream, contents, error)) return false;
  // The records are walked before anything is written: a bundle refused part-way shows nothing.
  std::vector<EmbeddedRecord> records;
  const BundleWalk walk = ReadBundleEmbedded(
      stream, contents,
      [&](const char* name, uint32_t size, IStreamIn&) {
        // The name passed in points into contents.nameBlock, so the distance from its start is the
        // name's offset: a name 12 bytes in gives 12. The block must not change during the walk.
        const auto nameOffset = static_cast<uint32_t>(name - contents.nameBlock.data());
        // The position is taken inside the callback, while the stream stands at this record's
        // data; after the walk it would be lost.
        records.push_back(EmbeddedRecord{nameOffset, name, size, stream.Tell()});
        return true;
      },
      error);
  // The callback always returns true and so never ends the walk itself; any result but kDone is a
  // refusal.
  if (walk != BundleWalk::kDone) return false;

  const BundleHeader& header = contents.header;
  out.BeginObject().StringField("format", "bundle");
  out.Field("version", header.version);
  out.Field("labelOffset", header.labelOffset).StringField("label", contents.Label());
  out.Field("nameBlockSize", header.nameBlockSize);
  // The counts are the header's own numbers, while the arrays below follow the tables the reader
  // filled.
  out.Field("folderCount", header.folderCount);
  out.Field("memberNameCount", header.memberCount);
  out.Field("embeddedResourceCount", header.embeddedCount);
  out.Key("folders").BeginArray();
  for (const std::string& folder : contents.folders) out.String(folder);
  out.EndArray();
  out.Key("memberNames").BeginArray();
  for (size_t i = 0; i < contents.memberOffsets.size(); ++i) {
    out.BeginObject()
        .Field("nameOffset", contents.memberOffsets[i])
        .StringField("name", contents.MemberName(i));
    out.EndObject();
  }
  out.EndArray();
  out.Key("embeddedResources").BeginArray();
  for (const EmbeddedRecord& record : records) {
    out.BeginObject().Field("nameOffset", record.nameOffset).StringField("name", record.name);
    out.Field("size", record.size).Field("offset", record.offset).EndObject();
  }
  out.EndArray().EndObject();
  return true;
}

}  // namespace qv::tools
