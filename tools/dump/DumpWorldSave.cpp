// Server world saves, as the restore reads them (engine/server/save/WorldSaveParse.h): the
// sections, each object header, each data record and each link record in file order. The game's
// bits and class data are shown as hex; the timer section, the physics filter state and each
// object kind's own state by where they lie, since only a server can read them into anything.

#include "engine/core/stream/Stream.h"
#include "engine/server/WorldSave.h"
#include "engine/server/save/WorldSaveParse.h"
#include "tools/dump/DumpFormats.h"

namespace qv::tools {
namespace {

using world_save::ParsedWorldSave;
using world_save::SavedObjectData;
using world_save::SavedObjectHeader;

// Any value other than 0 and 1 falls to the last name.
const char* KindName(uint8_t kind) {
  switch (kind) {
    case 0:
      return "plain";
    case 1:
      return "model instance";
    default:
      return "world model";
  }
}

void Vector(JsonWriter& out, const char* name, const Vec3& v) {
  out.Key(name).BeginInlineArray().Float(v.x).Float(v.y).Float(v.z).EndArray();
}

void Rotation(JsonWriter& out, const char* name, const Quaternion& q) {
  out.Key(name).BeginInlineArray().Float(q.x).Float(q.y).Float(q.z).Float(q.w).EndArray();
}

// Writes one object header. The flags and the kind decide which members appear, so a missing
// member means that the header does not carry it, not that its value is zero.
void Header(JsonWriter& out, const SavedObjectHeader& h) {
  out.BeginObject().Field("offset", h.start).Field("endOffset", h.endOffset).Field("worldId", h.worldId);
  out.Field("flags", uint32_t{h.flags}).StringField("kind", KindName(h.kind)).Field("engineFlags", h.engineFlags);
  Vector(out, "position", h.position);
  Rotation(out, "rotation", h.rotation);
  out.Field("listIndex", h.listIndex);
  // Scale and countdown are tested separately, so either can appear without the other.
  if ((h.flags & kSaveHeaderScale) != 0) out.Key("scale").Float(h.scale);
  if ((h.flags & kSaveHeaderCountdown) != 0) out.Key("updateCountdown").Float(h.updateCountdown);
  out.StringField("name", h.name);
  // Kinds 1 and 2 each add their own members here; kind 0 adds none.
  if (h.kind == 2) {
    out.Field("worldModelIndex", h.elementIndex).Field("renderSetting", uint32_t{h.renderSetting});
  } else if (h.kind == 1) {
    out.StringField("modelFile", h.modelFile);
    Vector(out, "rootOffsetPosition", h.rootOffset.position);
    Rotation(out, "rootOffsetRotation", h.rootOffset.rotation);
    out.Field("trackerCount", uint32_t{h.trackerCount});
    out.Key("values").BeginInlineArray().Number(h.values[0]).Number(h.values[1]).EndArray();
    out.Key("renderScalar").Float(h.renderScalar).Field("renderVariant", uint32_t{h.renderVariant});
  }
  if ((h.flags & kSaveHeaderColour) != 0) {
    out.Key("colour").BeginInlineArray();
    // Each byte is widened to print as a number from 0 to 255.
    for (uint8_t c : h.colour) out.Number(uint32_t{c});
    out.EndArray();
  }
  // Half extents are left out for kind 2 alone; the flags play no part in this.
  if (h.kind != 2) Vector(out, "halfExtents", h.halfExtents);
  if ((h.flags & kSaveHeaderVelocity) != 0) Vector(out, "velocity", h.velocity);
  out.Field("userFlags", h.userFlags).Field("stateFlags", h.state);
  if ((h.flags & kSaveHeaderTimer) != 0) out.Field("timerId", h.timerId);
  // The size is the distance from the start of the kind's state to the end of the record: a state
  // at 120 in a record ending at 150 gives 30. The bytes themselves are not shown.
  out.Field("kindStateOffset", h.kindStateOffset).Field("kindStateSize", h.endOffset - h.kindStateOffset);
  out.EndObject();
}

// The bit count stands beside each hex string because hex shows whole bytes: 13 bits need two
// bytes, or four digits, and the digits alone would not tell where the data ends.
void Data(JsonWriter& out, const SavedObjectData& d) {
  out.BeginObject();
  // Without class data both members are left out, which keeps that case apart from class data of
  // zero length.
  if (d.hasClassData) {
    out.Field("classDataBits", d.classDataBits).Key("classData").Hex(d.classData.data(), d.classData.size());
  }
  out.Field("gameBits", d.gameBits).Key("gameData").Hex(d.gameData.data(), d.gameData.size());
  out.EndObject();
}

// Called only for results other than kRestoreOk; codes without a text of their own share the last
// one.
const char* ResultText(int32_t result) {
  switch (result) {
    case kRestoreWrongTag:
      return "the tag is not a world save's";
    case kRestoreTimersUnreadable:
      return "the server timers cannot be read";
    default:
      return "a record does not fit the file";
  }
}

}  // namespace

bool DumpWorldSave(IStreamIn& stream, JsonWriter& out, std::string& error) {
  ParsedWorldSave save;
  // The whole save is parsed before the first write, so a refused one leaves the writer untouched.
  const int32_t result = world_save::ParseWorldSave(stream, save);
  if (result != kRestoreOk) {
    // The number is added because the default text can stand for more than one result.
    error = std::string(ResultText(result)) + " (restore result " + std::to_string(result) + ")";
    return false;
  }
  out.BeginObject().StringField("format", "world save").Field("tag", kWorldSaveTag);
  out.Key("timers").BeginObject().Field("offset", save.timersOffset).Field("count", save.timerCount);
  out.Field("gameTimerId", save.gameTimerId).Key("topLevelTimerIds").BeginInlineArray();
  for (uint32_t id : save.topLevelTimerIds) out.Number(id);
  out.EndArray().EndObject();
  out.Field("shellBits", save.shellBits).Key("shellData").Hex(save.shellData.data(), save.shellData.size());
  out.Field("filterStateOffset", save.filterStateOffset);
  // Counts the parsed headers, so it equals the length of the "headers" array.
  out.Field("objectCount", static_cast<uint32_t>(save.headers.size()));
  out.Key("headers").BeginArray();
  for (const SavedObjectHeader& h : save.headers) Header(out, h);
  out.EndArray();
  out.Key("data").BeginArray();
  // A data record is written without an id or offset, so its place in this array is all that
  // identifies it.
  for (const SavedObjectData& d : save.data) Data(out, d);
  out.EndArray();
  out.Key("links").BeginArray();
  // The parent is written once per link record; each attachment then gives its own offset, child
  // and value.
  for (const world_save::SavedLinkRecord& record : save.links) {
    out.BeginObject().Field("parent", record.parent).Key("attachments").BeginArray();
    for (const world_save::SavedAttachment& a : record.attachments) {
      out.BeginObject();
      Vector(out, "position", a.offset.position);
      Rotation(out, "rotation", a.offset.rotation);
      out.Field("child", a.child).Field("value", a.value).EndObject();
    }
    out.EndArray().EndObject();
  }
  out.EndArray().EndObject();
  return true;
}

}  // namespace qv::tools
