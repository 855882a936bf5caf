// Evaluation plans: building them from a caller's requests and running them.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/animation/engineanim/AnixFormat.h"
#include "engine/animation/engineanim/TrackEvaluators.h"

namespace qv {

namespace {

// The bits each field of a plan entry or group header has.
constexpr uint32_t kTypeLimit = 1u << 4;
constexpr uint32_t kSlotLimit = 1u << 10;
constexpr uint32_t kRequestLimit = 1u << 8;
// Offset, slot and request share one entry word: 14 + 10 + 8 = 32 bits. The largest output offset
// is therefore 16383 bytes from the caller's base.
constexpr uint32_t kOffsetLimit = 1u << 14;
// The count shares the group header with 4 type bits and 1 stream bit, which leaves 27.
constexpr uint32_t kGroupEntryLimit = 1u << 27;

struct PlanEntry {
  uint32_t stream;
  uint32_t type;
  uint32_t slot;
  uint32_t request;
  uint32_t offset;
};

// The slot of (track hash, property hash) in a stream, or -1.
int32_t FindSlot(const AnixDataView& data, const AnixStreamView& stream, uint32_t trackHash, uint32_t propertyHash) {
  // Tracks are stored as pairs of name index and slot count, and slots are numbered straight
  // through all tracks of the stream. With slot counts 3, 2 and 4, the third track starts at slot
  // 5.
  uint32_t firstSlot = 0;
  for (uint32_t t = 0; t < stream.trackCount; ++t) {
    const uint32_t slots = stream.tracks[2ull * t + 1];
    if (data.TrackNameHash(stream.tracks[2ull * t]) == trackHash) {
      for (uint32_t s = firstSlot; s < firstSlot + slots; ++s) {
        // A matching track that lacks the property does not end the search; a later track with the
        // same name hash can still supply it.
        if (data.PropertyNameHash(stream.slotProperties[s]) == propertyHash) return static_cast<int32_t>(s);
      }
    }
    firstSlot += slots;
  }
  return -1;
}

// The entries of a plan in plan order; false without the clip or when a field does not fit.
bool CollectEntries(const AnixDataView& data, uint32_t clipId, uint32_t requestCount, const TrackRequest* requests,
                    const PropertyRequest* properties, uint32_t streams[2], std::vector<PlanEntry>* entries) {
  const int32_t clip = data.FindClip(clipId);
  if (clip < 0) return false;
  if (requestCount > kRequestLimit) return false;
  streams[0] = data.ClipStreamOffset(static_cast<uint32_t>(clip));
  streams[1] = data.SecondStreamOffset(streams[0]);
  const AnixStreamView views[2] = {data.Stream(streams[0]), data.Stream(streams[1])};
  // The properties of all requests form one flat array, so this index runs on across requests and
  // also moves past unmatched properties. If the first request has 2 and the second 3, the second
  // one's are elements 2 to 4.
  size_t property = 0;
  for (uint32_t r = 0; r < requestCount; ++r) {
    for (uint32_t p = 0; p < requests[r].propertyCount; ++p, ++property) {
      const PropertyRequest& wanted = properties[property];
      for (uint32_t s = 0; s < 2; ++s) {
        const int32_t slot = FindSlot(data, views[s], requests[r].trackHash, wanted.propertyHash);
        if (slot < 0) continue;
        const uint32_t type = views[s].slotTypes[slot];
        // A field that does not fit makes the whole plan fail, because cutting it down would
        // silently address another slot or output.
        if (type >= kTypeLimit || static_cast<uint32_t>(slot) >= kSlotLimit || wanted.outputOffset >= kOffsetLimit) {
          return false;
        }
        entries->push_back({s, type, static_cast<uint32_t>(slot), r, wanted.outputOffset});
        break;
      }
    }
  }
  // Brings each (stream, type) group together, as the size count and the writer only compare
  // neighbours. The sort must be stable to keep request order inside a group.
  std::stable_sort(entries->begin(), entries->end(), [](const PlanEntry& a, const PlanEntry& b) {
    return a.stream != b.stream ? a.stream < b.stream : a.type < b.type;
  });
  return entries->size() < kGroupEntryLimit;
}

uint32_t SizeOf(const std::vector<PlanEntry>& entries) {
  uint64_t size = sizeof(TrackEvaluationPlan);
  for (size_t i = 0; i < entries.size(); ++i) {
    const bool startsGroup = i == 0 || entries[i].stream != entries[i - 1].stream || entries[i].type != entries[i - 1].type;
    // The first entry of a group also pays for the group's header word. Three entries in groups of
    // two and one take 8 + 4 + 8 = 20 bytes after the plan header.
    size += startsGroup ? 8 : 4;
  }
  size = (size + 3) & ~uint64_t{3};
  return size > UINT32_MAX ? 0 : static_cast<uint32_t>(size);
}

constexpr uint32_t kBatch = 64;

}  // namespace

uint32_t TrackEvaluatorRegistry::GetPlanSize(const AnixDataView& data, uint32_t clipId, uint32_t requestCount,
                                             const TrackRequest* requests, const PropertyRequest* properties) {
  uint32_t streams[2];
  std::vector<PlanEntry> entries;
  if (!CollectEntries(data, clipId, requestCount, requests, properties, streams, &entries)) return 0;
  // BuildPlan uses the same collection and size, so equal arguments need this many bytes, plus up
  // to 3 to align the allocator's position.
  return SizeOf(entries);
}

TrackEvaluationPlan* TrackEvaluatorRegistry::BuildPlan(const AnixDataView& data, uint32_t generation,
                                                       uint32_t clipId, uint32_t requestCount,
                                                       const TrackRequest* requests,
                                                       const PropertyRequest* properties,
                                                       PlanBlockAllocator* allocator) {
  if (allocator == nullptr || allocator->base == nullptr) return nullptr;
  uint32_t streams[2];
  std::vector<PlanEntry> entries;
  if (!CollectEntries(data, clipId, requestCount, requests, properties, streams, &entries)) return nullptr;
  const uint32_t size = SizeOf(entries);
  const uint64_t at = (uint64_t{allocator->used} + 3) & ~uint64_t{3};
  // The position is 64-bit so that rounding up cannot wrap, and it is compared with the size first
  // so that the subtraction cannot go below zero. A refusal leaves the allocator as it was.
  if (size == 0 || at > allocator->size || size > allocator->size - at) return nullptr;

  uint8_t* out = allocator->base + at;
  std::memset(out, 0, size);
  TrackEvaluationPlan header{};
  header.dataSetId = data.DataSetId();
  header.generation = generation;
  header.clipStream = streams[0];
  header.secondStream = streams[1];
  header.planSize = size;
  header.requestCount = requestCount;
  uint8_t* cursor = out + sizeof(TrackEvaluationPlan);
  for (size_t i = 0; i < entries.size();) {
    size_t end = i;
    while (end < entries.size() && entries[end].stream == entries[i].stream && entries[end].type == entries[i].type) {
      ++end;
    }
    // Three entries of type 5 in stream 1 give (3 << 4 | 5) = 53, then 53 * 2 + 1 = 107. Execute
    // takes it apart again: 107 & 1 = 1, 53 & 15 = 5, 107 >> 5 = 3.
    const uint32_t groupHeader = ((static_cast<uint32_t>(end - i) << 4 | entries[i].type) << 1) | entries[i].stream;
    std::memcpy(cursor, &groupHeader, 4);
    cursor += 4;
    for (; i < end; ++i) {
      const uint32_t word = entries[i].offset << 18 | entries[i].slot << 8 | entries[i].request;
      std::memcpy(cursor, &word, 4);
      cursor += 4;
    }
    // By now i equals end, so the group's stream is read from its last entry. The counts grow
    // here, which is why the header is copied into the block only after the loop.
    ++header.groupCount[entries[end - 1].stream];
  }
  std::memcpy(out, &header, sizeof(header));
  allocator->used = static_cast<uint32_t>(at + size);
  return reinterpret_cast<TrackEvaluationPlan*>(out);
}

void TrackEvaluatorRegistry::Execute(const AnixDataView& data, const TrackEvaluationPlan& plan, uint32_t previous,
                                     uint32_t current, void* outputBase, const uint8_t* nodeMask) {
  const TrackEvaluatorRegistry& registry = Get();
  const AnixStreamView streams[2] = {data.Stream(plan.clipStream), data.Stream(plan.secondStream)};
  TrackSetView views[2];
  // Both chunks are chosen by the current time alone; the previous time is merely handed on to the
  // evaluators.
  const bool hasChunk[2] = {data.TrackSet(streams[0], current, &views[0]),
                            data.TrackSet(streams[1], current, &views[1])};
  const uint8_t* cursor = reinterpret_cast<const uint8_t*>(&plan) + sizeof(TrackEvaluationPlan);
  const uint32_t groups = plan.groupCount[0] + plan.groupCount[1];
  auto* base = static_cast<uint8_t*>(outputBase);
  uint16_t slots[kBatch];
  void* outputs[kBatch];
  for (uint32_t g = 0; g < groups; ++g) {
    const uint32_t header = LoadU32(cursor);
    cursor += 4;
    const uint32_t stream = header & 1;
    const uint32_t type = (header >> 1) & 0xf;
    const uint32_t count = header >> 5;
    const uint8_t* entries = cursor;
    // The cursor passes the group's entries before any skip below, so a skipped group still leaves
    // it on the next group header.
    cursor += 4ull * count;
    if (!hasChunk[stream]) continue;
    const TrackEvaluator evaluator = registry.Find(streams[stream].TypeCode(type));
    if (evaluator == nullptr) continue;
    uint32_t batched = 0;
    for (uint32_t e = 0; e < count; ++e) {
      const uint32_t word = LoadU32(entries + 4ull * e);
      // The mask is indexed by the requesting track, so it needs one byte per request of the plan.
      // Outputs of masked entries keep their old contents.
      if (nodeMask != nullptr && nodeMask[word & 0xff] == 0) continue;
      slots[batched] = static_cast<uint16_t>((word >> 8) & 0x3ff);
      outputs[batched] = base + (word >> 18);
      // A full batch is run at once and the arrays are reused: 150 unmasked entries run as 64, 64
      // and 22, the last by the call after the loop.
      if (++batched == kBatch) {
        evaluator(current, previous, batched, slots, views[stream], outputs);
        batched = 0;
      }
    }
    if (batched > 0) evaluator(current, previous, batched, slots, views[stream], outputs);
  }
}

void TrackEvaluatorRegistry::GetClipRange(const AnixDataView& data, const TrackEvaluationPlan& plan,
                                          uint32_t* start, uint32_t* end) {
  const AnixStreamView stream = data.Stream(plan.clipStream);
  *start = 0;
  *end = 0;
  // Leaving here also keeps chunkCount - 1 from wrapping on an empty stream.
  if (stream.chunkCount == 0) return;
  *start = stream.ChunkStart(0);
  *end = stream.ChunkEnd(stream.chunkCount - 1);
}

}  // namespace qv
