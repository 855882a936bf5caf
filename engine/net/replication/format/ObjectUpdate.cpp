/*
 * Writes and reads object update records, and converts rotations and vectors between their plain
 * and wire forms. A flag word comes first and selects the fields, which follow in one fixed order.
 * Several layouts are not marked on the wire: they depend on the object's kind, its engine flags
 * and whether the link is remote, so both ends must hold the same context. Encoding converts a
 * value whose form does not match that context, and decoding stops at the first field that fails,
 * then leaves any game data to the caller.
 */
#include "engine/net/netmessage/NetMessageFormats.h"
#include "engine/net/replication/format/FormatBits.h"
#include "engine/net/replication/format/ReplicationFormat.h"

namespace qv {

using namespace repl_bits;

namespace {

// The first byte carries seven flags; its remaining bit is the marker that a second flag byte
// follows.
constexpr uint32_t kLowFlagBits = 0x7F;
constexpr uint32_t kHighFlagBits = 0x7F00;
// The top two bits of a packed vector's flag byte hold an axis number from 0 to 2. A byte of 0x80
// gives 2 and passes, while 0xC0 gives 3 and fails the read.
constexpr uint32_t kAxisShift = 6;
constexpr uint32_t kMaxAxis = 2;

bool CompressionApplies(uint32_t engineFlags, bool remote) {
  return remote && (engineFlags & kReplEngineFlagNoCompression) == 0;
}

// The compressed form takes 32 + 16 + 16 + 8 = 72 bits against 96 for three floats. Nothing here
// says which form was written, so the reader must work it out from the same flags.
void WriteReplVector(CMessageWriter& writer, const ReplVector& v) {
  if (v.compressed) {
    WriteFloat(writer, v.packed.major);
    writer.WriteBits(v.packed.ratioA, 16);
    writer.WriteBits(v.packed.ratioB, 16);
    writer.WriteBits(v.packed.flags, 8);
  } else {
    WriteVec3(writer, v.full);
  }
}

bool ReadReplVector(CMessageReader& reader, bool compressed, ReplVector& v) {
  v.compressed = compressed;
  if (!compressed) return ReadVec3(reader, v.full);
  return ReadFloat(reader, v.packed.major) && ReadAs(reader, 16, v.packed.ratioA) &&
         ReadAs(reader, 16, v.packed.ratioB) && ReadAs(reader, 8, v.packed.flags) &&
         (v.packed.flags >> kAxisShift) <= kMaxAxis;
}

void WriteReplRotation(CMessageWriter& writer, const ReplRotation& r) {
  switch (r.form) {
    case ReplRotationForm::kYaw:
      writer.WriteBits(static_cast<uint8_t>(r.yaw), 8);
      break;
    case ReplRotationForm::kCompressed: {
      // The length comes from the compressed bytes themselves, which is how the reader can find it
      // again without a length field.
      const size_t count = CompressedRotationSize(r.compressed);
      for (size_t i = 0; i < count; ++i) writer.WriteBits(static_cast<uint8_t>(r.compressed[i]), 8);
      break;
    }
    case ReplRotationForm::kFull:
      WriteQuat(writer, r.full);
      break;
  }
}

bool ReadReplRotation(CMessageReader& reader, ReplRotationForm form, ReplRotation& r) {
  r.form = form;
  switch (form) {
    case ReplRotationForm::kYaw:
      return ReadAs(reader, 8, r.yaw);
    case ReplRotationForm::kCompressed: {
      // Zeroed first, so the bytes past a short rotation hold zeros and not leftovers from an
      // earlier read.
      r.compressed = {};
      for (size_t i = 0; i < kShortRotationBytes; ++i) {
        if (!ReadAs(reader, 8, r.compressed[i])) return false;
      }
      // The leading bytes tell whether the rotation is short. The rest may be read only after this
      // test, or the bits of the next field would be taken.
      if (IsShortRotation(r.compressed)) return true;
      for (size_t i = kShortRotationBytes; i < kLongRotationBytes; ++i) {
        if (!ReadAs(reader, 8, r.compressed[i])) return false;
      }
      return true;
    }
    case ReplRotationForm::kFull:
      return ReadQuat(reader, r.full);
  }
  return false;
}

// The engine flags that decide the layout of the fields after the 0x8 field.
uint32_t FlagsAfterFlagWords(uint32_t flags, uint32_t before, uint32_t fromRecord) {
  // Without the flag words the object's current flags apply. With them, the bits inside the mask
  // come from the record and the others stay as the object has them.
  if ((flags & kReplFlagWords) == 0) return before;
  return (fromRecord & kReplEngineFlagMask) | (before & ~kReplEngineFlagMask);
}

}  // namespace

// The flag alone adds no field: for other object kinds it may be set with nothing on the wire.
// Writer and reader share this test so that they agree.
bool UpdateHasModelFile(uint32_t flags, uint8_t objectKind) {
  return (flags & kReplModelFile) != 0 && objectKind == kReplKindModelInstance;
}

bool UpdateHasTrackers(uint32_t flags, uint8_t objectKind) {
  return (flags & (kReplTrackersComplete | kReplTrackersUpdate)) != 0 && objectKind == kReplKindModelInstance;
}

// Two flags share one position field, so a record with both set still carries a single vector.
// Rotation works the same way.
bool UpdateHasPosition(uint32_t flags) { return (flags & (kReplPosition | kReplInitialPosition)) != 0; }

bool UpdateHasRotation(uint32_t flags) { return (flags & (kReplRotation | kReplInitialRotation)) != 0; }

// The yaw flag is tested first and so wins on local and remote links alike, giving a one-byte
// rotation.
ReplRotationForm RotationFormFor(uint32_t engineFlags, bool remote) {
  if ((engineFlags & kReplEngineFlagYaw) != 0) return ReplRotationForm::kYaw;
  return CompressionApplies(engineFlags, remote) ? ReplRotationForm::kCompressed : ReplRotationForm::kFull;
}

// The context must hold the engine flags that the receiver has for the object before this record;
// with others the receiver would expect different rotation and attachment layouts.
void EncodeObjectUpdate(CMessageWriter& writer, const ObjectUpdateEncodeContext& context,
                        const ReplObjectUpdate& record) {
  const uint32_t flags = record.flags;
  const uint8_t kind = context.objectKind;
  // Flags 0x0108 go out as 0x08 plus the marker, then 0x01, and the reader rebuilds 0x08 | (0x01
  // << 8). A record decoded with two flag bytes keeps both when written again.
  if (record.wideFlags || (flags & kHighFlagBits) != 0) {
    writer.WriteBits((flags & kLowFlagBits) | kReplExtensionMarker, 8);
    writer.WriteBits(flags >> 8, 8);
  } else {
    writer.WriteBits(flags & kLowFlagBits, 8);
  }
  if (UpdateHasModelFile(flags, kind)) writer.WriteString(record.modelFile);
  if (UpdateHasTrackers(flags, kind)) writer.WriteMessage(record.trackerBits);
  if ((flags & kReplFlagWords) != 0) {
    writer.WriteBits(record.engineFlags, 32);
    writer.WriteBits(record.userFlags, 32);
  }
  // Engine flags sent in this very record already govern the rotation and attachments after them,
  // so this has to follow the flag words.
  const uint32_t engineFlags = FlagsAfterFlagWords(flags, context.engineFlags, record.engineFlags);
  if ((flags & kReplAppearance) != 0) {
    writer.WriteBits(record.hasColour ? 1 : 0, 1);
    if (record.hasColour) {
      writer.WriteBits(record.red, 8);
      writer.WriteBits(record.green, 8);
      writer.WriteBits(record.blue, 8);
      writer.WriteBits(record.alpha, 8);
    }
    if (kind == kReplKindModelInstance || kind == kReplKindWorldModel)
      writer.WriteBits(record.renderVariant, 2);
  }
  if ((flags & kReplScale) != 0) {
    WriteFloat(writer, record.scale);
    if (kind == kReplKindModelInstance) {
      // Three bits hold at most 7. State 5 in short form takes 1 + 3 bits, while state 9 takes 1 +
      // 16 even if the short form was asked for.
      const bool shortForm = record.physicsStateShort && record.physicsState <= 7;
      writer.WriteBits(shortForm ? 1 : 0, 1);
      writer.WriteBits(record.physicsState, shortForm ? 3 : 16);
    }
  }
  if (UpdateHasPosition(flags)) WriteVec3(writer, record.position);
  if (UpdateHasRotation(flags)) {
    // The form follows the object, whatever the struct says.
    ReplRotation rotation = record.rotation;
    const ReplRotationForm form = RotationFormFor(engineFlags, context.remote);
    // Conversion goes through a quaternion and happens just on a mismatch, so a value already in
    // the right form is sent unchanged.
    if (rotation.form != form) rotation = MakeReplRotation(ReplRotationValue(rotation), form);
    WriteReplRotation(writer, rotation);
  }
  if ((flags & kReplAttachments) != 0) {
    const bool compressed = CompressionApplies(engineFlags, context.remote);
    // Each attachment is preceded by a 1 bit and the list ends with a 0 bit. The reader refuses
    // more than kMaxReplAttachments entries, so the caller must stay within that.
    for (const ReplAttachment& a : record.attachments) {
      writer.WriteBits(1, 1);
      writer.WriteBits(a.childId, 16);
      writer.WriteBits(a.value, 32);
      writer.WriteBits(a.hasOffsetPosition ? 1 : 0, 1);
      if (a.hasOffsetPosition) {
        ReplVector v = a.offsetPosition;
        if (v.compressed != compressed) v = MakeReplVector(ReplVectorValue(v), compressed);
        WriteReplVector(writer, v);
      }
      writer.WriteBits(a.hasOffsetRotation ? 1 : 0, 1);
      if (a.hasOffsetRotation) {
        ReplRotation r = a.offsetRotation;
        // Attachment rotations are compressed or full and do not use the yaw form, even when the
        // object itself has the yaw flag.
        const ReplRotationForm form = compressed ? ReplRotationForm::kCompressed : ReplRotationForm::kFull;
        if (r.form != form) r = MakeReplRotation(ReplRotationValue(r), form);
        WriteReplRotation(writer, r);
      }
    }
    writer.WriteBits(0, 1);
    // These two values follow the list even when it is empty.
    if (kind == kReplKindModelInstance) {
      writer.WriteBits(record.attachValues[0], 32);
      writer.WriteBits(record.attachValues[1], 32);
    }
  }
  if ((flags & kReplHalfExtents) != 0) WriteVec3(writer, record.halfExtents);
  if ((flags & kReplUserValue) != 0) writer.WriteBits(record.userValue, 32);
  writer.WriteBits(record.hasGameData ? 1 : 0, 1);
  if (record.hasGameData) writer.WriteMessage(record.gameData);
}

// Fields whose flag is absent mostly keep what the record held before, so a caller must check
// record.flags before using them. Strings, attachments and bit windows are reset on the way. After
// a failure the record is partly filled.
bool DecodeObjectUpdate(CMessageReader& reader, const ObjectUpdateDecodeContext& context,
                        ReplObjectUpdate& record) {
  const uint8_t kind = context.objectKind;
  uint32_t low = 0;
  if (!Read(reader, 8, low)) return false;
  uint32_t flags = low & kLowFlagBits;
  record.wideFlags = (low & kReplExtensionMarker) != 0;
  if (record.wideFlags) {
    uint32_t high = 0;
    if (!Read(reader, 8, high)) return false;
    flags |= high << 8;
  }
  record.flags = static_cast<uint16_t>(flags);

  record.modelFile[0] = '\0';
  if (UpdateHasModelFile(flags, kind)) {
    if (!ReadBoundedString(reader, record.modelFile, kReplModelFileSize) ||
        !IsSafeResourceName(record.modelFile)) {
      return false;
    }
  }
  record.trackerBits.InitEmpty();
  if (UpdateHasTrackers(flags, kind)) {
    // Tracker data has no length on the wire, so without a function that can walk over it the rest
    // of the record cannot be found.
    if (context.skipTrackers == nullptr) return false;
    const uint32_t start = reader.GetPosition();
    // The walk runs on a copy of the reader, leaving the original at the start. If it goes from
    // bit 40 to bit 100, the original then yields a 60-bit window and moves on to bit 100.
    CMessageReader probe(reader);
    if (!context.skipTrackers(probe) || probe.IsMalformed()) return false;
    const uint32_t end = probe.GetPosition();
    // The order test comes first because the unsigned subtraction would wrap to a huge count.
    if (end < start || !ReadWindow(reader, end - start, record.trackerBits)) return false;
  }
  if ((flags & kReplFlagWords) != 0) {
    if (!Read(reader, 32, record.engineFlags) || !Read(reader, 32, record.userFlags)) return false;
  }
  const uint32_t engineFlags = FlagsAfterFlagWords(flags, context.engineFlags, record.engineFlags);
  if ((flags & kReplAppearance) != 0) {
    if (!ReadFlag(reader, record.hasColour)) return false;
    if (record.hasColour) {
      if (!ReadAs(reader, 8, record.red) || !ReadAs(reader, 8, record.green) ||
          !ReadAs(reader, 8, record.blue) || !ReadAs(reader, 8, record.alpha)) {
        return false;
      }
    } else {
      // An appearance field without a colour sets all four channels to 0xFF, so it resets the
      // colour and does not leave it alone.
      record.red = record.green = record.blue = record.alpha = 0xFF;
    }
    if (kind == kReplKindModelInstance || kind == kReplKindWorldModel) {
      if (!ReadAs(reader, 2, record.renderVariant)) return false;
    }
  }
  if ((flags & kReplScale) != 0) {
    if (!ReadFloat(reader, record.scale)) return false;
    if (kind == kReplKindModelInstance) {
      if (!ReadFlag(reader, record.physicsStateShort) ||
          !ReadAs(reader, record.physicsStateShort ? 3 : 16, record.physicsState)) {
        return false;
      }
    }
  }
  if (UpdateHasPosition(flags) && !ReadVec3(reader, record.position)) return false;
  if (UpdateHasRotation(flags) &&
      !ReadReplRotation(reader, RotationFormFor(engineFlags, context.remote), record.rotation)) {
    return false;
  }
  record.attachments.clear();
  if ((flags & kReplAttachments) != 0) {
    const bool compressed = CompressionApplies(engineFlags, context.remote);
    for (;;) {
      bool more = false;
      if (!ReadFlag(reader, more)) return false;
      if (!more) break;
      // Checked before the entry is added, so a long run of 1 bits cannot grow the list past the
      // cap.
      if (record.attachments.size() >= kMaxReplAttachments) return false;
      ReplAttachment& a = record.attachments.emplace_back();
      if (!ReadAs(reader, 16, a.childId) || !Read(reader, 32, a.value) ||
          !ReadFlag(reader, a.hasOffsetPosition)) {
        return false;
      }
      if (a.hasOffsetPosition && !ReadReplVector(reader, compressed, a.offsetPosition)) return false;
      if (!ReadFlag(reader, a.hasOffsetRotation)) return false;
      if (a.hasOffsetRotation &&
          !ReadReplRotation(reader, compressed ? ReplRotationForm::kCompressed : ReplRotationForm::kFull,
                            a.offsetRotation)) {
        return false;
      }
    }
    if (kind == kReplKindModelInstance) {
      if (!Read(reader, 32, record.attachValues[0]) || !Read(reader, 32, record.attachValues[1]))
        return false;
    }
  }
  if ((flags & kReplHalfExtents) != 0 && !ReadVec3(reader, record.halfExtents)) return false;
  if ((flags & kReplUserValue) != 0 && !Read(reader, 32, record.userValue)) return false;
  record.gameData.InitEmpty();
  // As with creations, game data is not read here: the reader is left at its first bit when the
  // flag is set.
  return ReadFlag(reader, record.hasGameData);
}

// Fills just the member that belongs to the chosen form. The yaw form keeps 8 bits, so turning it
// back gives an approximation at best.
ReplRotation MakeReplRotation(const Quaternion& rotation, ReplRotationForm form) {
  ReplRotation r;
  r.form = form;
  switch (form) {
    case ReplRotationForm::kYaw:
      r.yaw = EncodeYaw(rotation);
      break;
    case ReplRotationForm::kCompressed:
      GetNetCompress().CompressRotation(rotation, r.compressed);
      break;
    case ReplRotationForm::kFull:
      r.full = rotation;
      break;
  }
  return r;
}

Quaternion ReplRotationValue(const ReplRotation& rotation) {
  switch (rotation.form) {
    case ReplRotationForm::kYaw:
      return DecodeYaw(rotation.yaw);
    case ReplRotationForm::kCompressed: {
      // Decompression works on a copy, which leaves the caller's rotation untouched.
      CompressedRotation bytes = rotation.compressed;
      Quaternion out;
      GetNetCompress().DecompressRotation(bytes, out);
      return out;
    }
    case ReplRotationForm::kFull:
      break;
  }
  return rotation.full;
}

ReplVector MakeReplVector(const Vec3& v, bool compressed) {
  ReplVector r;
  r.compressed = compressed;
  if (compressed) {
    GetNetCompress().CompressVector(r.packed, v);
  } else {
    r.full = v;
  }
  return r;
}

Vec3 ReplVectorValue(const ReplVector& v) {
  if (!v.compressed) return v.full;
  Vec3 out;
  GetNetCompress().DecompressVector(out, v.packed);
  return out;
}

}  // namespace qv
