// The daemon's frames: the byte layout, the reader's refusals and the stream assembler.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/online/local/daemon/protocol/DaemonWire.h"

namespace qv {
namespace {

using Bytes = std::vector<uint8_t>;

// Pins down the daemon's byte format by comparing frames with bytes written out by hand and by
// feeding damaged ones to the readers. A DaemonWriter builds a frame of a 4-byte length, a 2-byte
// type and the fields; a DaemonReader takes the fields back in the same order, and
// DaemonFrameAssembler cuts a byte stream into frames. Tests that read a whole frame therefore
// skip 4 bytes to start at the type, or 6 to start at the fields. A reader or assembler that meets
// bad input reports it through Failed.
TEST(DaemonWire, FrameLayoutIsLittleEndianWithLengthPrefix) {
  DaemonWriter writer(DaemonMessage::kAnswer);
  writer.PutU32(0x01020304);
  writer.PutBool(true);
  writer.PutId(OnlineId{0x0A0B0C0D, 0x01100001});
  writer.PutText("hi");
  const Bytes expected = {
      21, 0, 0, 0,                                     // length of what follows: 2+4+1+8+6
      4, 0,                                            // kAnswer
      4, 3, 2, 1,                                      // u32
      1,                                               // bool
      0x0D, 0x0C, 0x0B, 0x0A, 0x01, 0x00, 0x10, 0x01,  // id: low half first
      2, 0, 0, 0, 'h', 'i'};                           // text
  EXPECT_EQ(writer.Finish(), expected);

  DaemonReader reader(expected.data() + 4, expected.size() - 4);
  EXPECT_EQ(reader.ReadType(), DaemonMessage::kAnswer);
  EXPECT_EQ(reader.GetU32(), 0x01020304u);
  EXPECT_TRUE(reader.GetBool());
  // The second half of the id ends up on top: 0x01100001 above 0x0A0B0C0D.
  EXPECT_EQ(reader.GetId().ToU64(), 0x011000010A0B0C0Dull);
  EXPECT_EQ(reader.GetText(), "hi");
  EXPECT_TRUE(reader.AtEnd());
}

TEST(DaemonWire, ReaderRefusesBadFieldsAndStaysFailed) {
  struct Case {
    const char* name;
    Bytes body;
    // A plain function pointer, which the lambdas can become because they capture nothing. The
    // result is turned into text so that one check fits all field types.
    std::string (*read)(DaemonReader&);
  };
  const Case cases[] = {
      {"short u32", {1, 2, 3}, [](DaemonReader& r) { return std::to_string(r.GetU32()); }},
      {"flag of 2", {2}, [](DaemonReader& r) { return std::to_string(r.GetBool()); }},
      {"text longer than the body", {9, 0, 0, 0, 'a'}, [](DaemonReader& r) { return r.GetText(); }},
      {"text over its cap", {5, 0, 0, 0, 'a', 'b', 'c', 'd', 'e'}, [](DaemonReader& r) { return r.GetText(4); }},
      {"text with a zero byte", {2, 0, 0, 0, 'a', 0}, [](DaemonReader& r) { return r.GetText(); }},
      {"huge length", {0xFF, 0xFF, 0xFF, 0xFF, 1}, [](DaemonReader& r) {
         // The cap passed is the largest a u32 can hold, so the refusal has to come from the body
         // being too short for the claimed length.
         return std::to_string(r.GetBytes(0xFFFFFFFFu).size());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DaemonReader reader(c.body.data(), c.body.size());
    const std::string value = c.read(reader);
    EXPECT_TRUE(reader.Failed());
    EXPECT_FALSE(reader.Error().empty());
    // A failed read still returns a value, either an empty text or zero, so callers must ask
    // Failed or AtEnd before they trust it.
    EXPECT_TRUE(value.empty() || value == "0");
    EXPECT_EQ(reader.GetU8(), 0);  // nothing more is read once failed
    // Holds even where the bad field is the whole body, as with the flag of 2, so a caller that
    // only checks AtEnd notices the failure too.
    EXPECT_FALSE(reader.AtEnd());
  }
}

TEST(DaemonWire, AssemblerCutsFramesFedOneByteAtATime) {
  DaemonWriter first(DaemonMessage::kHello);
  first.PutText("first");
  // A frame with no fields is the smallest there is: its length is 2, for the type alone.
  DaemonWriter second(DaemonMessage::kError);
  Bytes stream = first.Finish();
  const Bytes& tail = second.Finish();
  stream.insert(stream.end(), tail.begin(), tail.end());

  DaemonFrameAssembler assembler;
  std::vector<Bytes> frames;
  Bytes body;
  for (uint8_t byte : stream) {
    // The first frame takes 4 + 2 + 4 + 5 = 15 bytes and the second 6, so they come out after the
    // 15th and the 21st byte; after the others NextFrame has to answer false without failing.
    assembler.Append(&byte, 1);
    while (assembler.NextFrame(body)) frames.push_back(body);
  }
  ASSERT_EQ(frames.size(), 2u);
  // What comes out has lost its length prefix but still begins with the type.
  EXPECT_EQ(frames[0], (Bytes{1, 0, 5, 0, 0, 0, 'f', 'i', 'r', 's', 't'}));
  EXPECT_EQ(frames[1], (Bytes{3, 0}));
  EXPECT_EQ(assembler.Pending(), 0u);
  EXPECT_FALSE(assembler.Failed());
}

TEST(DaemonWire, AssemblerRefusesLengthsOutsideTheCap) {
  const uint32_t over = kMaxFrameBytes + 1;
  const Bytes cases[] = {
      {1, 0, 0, 0, 7},  // no room for a type
      {static_cast<uint8_t>(over), static_cast<uint8_t>(over >> 8), static_cast<uint8_t>(over >> 16), 0},
      {0xFF, 0xFF, 0xFF, 0xFF},
  };
  for (const Bytes& bytes : cases) {
    DaemonFrameAssembler assembler;
    assembler.Append(bytes.data(), bytes.size());
    Bytes body;
    // No full body was supplied, so the refusal rests on the length. False alone could also mean
    // that more bytes are needed, hence the check of Failed.
    EXPECT_FALSE(assembler.NextFrame(body));
    EXPECT_TRUE(assembler.Failed());
    EXPECT_NE(assembler.Error().find("frame"), std::string::npos);
  }
}

TEST(DaemonWire, ItemsRoundTripAndUnknownKindsAreRefused) {
  UniverseItem item;
  item.kind = UniverseItem::Kind::kRulesResponded;
  item.id = 0;
  item.handle = 0x1122334455667788ull;
  item.index = 9;
  item.ioFailure = true;
  // The zero bytes show that the payload travels by its length and is not ended by a terminator.
  item.payload = {'k', 0, 'v', 0};
  Bytes frame = EncodeItem(item);
  DaemonReader reader(frame.data() + 4, frame.size() - 4);
  // DecodeItem starts at the fields, so the type must be read off first.
  ASSERT_EQ(reader.ReadType(), DaemonMessage::kItem);
  UniverseItem back;
  ASSERT_TRUE(DecodeItem(reader, back));
  EXPECT_EQ(back.kind, item.kind);
  EXPECT_EQ(back.handle, item.handle);
  EXPECT_EQ(back.index, 9u);
  EXPECT_TRUE(back.ioFailure);
  EXPECT_EQ(back.payload, item.payload);

  // Offset 6 is the first field, behind 4 bytes of length and 2 of type. The rest of the frame
  // stays valid, so the unknown kind alone is refused.
  frame[6] = 200;  // the kind byte
  DaemonReader bad(frame.data() + 4, frame.size() - 4);
  bad.ReadType();
  EXPECT_FALSE(DecodeItem(bad, back));
}

TEST(DaemonWire, ServerDetailsTextsAreCutToTheirArrays) {
  ServerDetails details;
  details.ip = 0x7F000001;
  details.gamePort = 27015;
  details.password = true;
  details.server = OnlineId{5, 0x01300000};
  std::string longName(200, 'n');
  // Written by hand in the order GetServerDetails reads, because a ServerDetails cannot hold a
  // 200-byte name for PutServerDetails to send.
  DaemonWriter writer(DaemonMessage::kAnswer);
  writer.PutU32(details.ip);
  writer.PutU16(0);
  writer.PutU16(details.gamePort);
  writer.PutU32(0);
  writer.PutU32(0);
  writer.PutText(longName);  // longer than the name array
  for (int i = 0; i < 4; ++i) writer.PutText("");
  for (int i = 0; i < 3; ++i) writer.PutU32(0);
  writer.PutBool(true);
  writer.PutBool(false);
  writer.PutId(details.server);
  const Bytes& frame = writer.Finish();
  DaemonReader reader(frame.data() + 6, frame.size() - 6);
  ServerDetails back;
  GetServerDetails(reader, back);
  // A name longer than its array is refused as a whole (texts are capped at the array's size).
  EXPECT_TRUE(reader.Failed());

  DaemonWriter good(DaemonMessage::kAnswer);
  // snprintf cuts the 200 characters to the array and ends them with a zero; 63 of them are left,
  // as checked below.
  std::snprintf(details.name, sizeof(details.name), "%s", longName.c_str());
  PutServerDetails(good, details);
  const Bytes& goodFrame = good.Finish();
  DaemonReader goodReader(goodFrame.data() + 6, goodFrame.size() - 6);
  GetServerDetails(goodReader, back);
  // Reaching the end exactly shows that PutServerDetails and GetServerDetails agree on the fields
  // and their order.
  ASSERT_TRUE(goodReader.AtEnd());
  EXPECT_EQ(std::string(back.name), std::string(63, 'n'));
  EXPECT_EQ(back.gamePort, 27015);
  EXPECT_TRUE(back.password);
  EXPECT_TRUE(back.server.Equals(details.server));
}

}  // namespace
}  // namespace qv
