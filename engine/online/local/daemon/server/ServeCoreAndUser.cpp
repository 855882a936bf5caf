// The daemon's handlers of the core calls (game server start and stop, which interfaces exist),
// the user's calls, utilities and apps.
#include <string>

#include "engine/online/local/daemon/server/DaemonCalls.h"

namespace qv::daemon_calls {

namespace {

// Answers requests about the game server, the user, utilities and apps. Each case first reads all
// its fields from the request, then calls Serve, which refuses a failed reader, writes whether the
// interface exists and only then runs the lambda that makes the call and writes its results. A
// field read inside the lambda would escape that check. InterfaceBits packs the presence of the
// client's interfaces into one number for kHasInterfaces.
uint32_t InterfaceBits(OnlinePlatform& client) {
  // The order here is the bit order on the wire: User is bit 0 and GameServer bit 9. With only
  // User and Utils present the answer is 1 + 4 = 5. Moving an entry changes the meaning for
  // clients.
  const bool present[] = {client.User() != nullptr,          client.Friends() != nullptr,
                          client.Utils() != nullptr,         client.Apps() != nullptr,
                          client.UserStats() != nullptr,     client.Matchmaking() != nullptr,
                          client.ServerBrowser() != nullptr, client.Networking() != nullptr,
                          client.RemoteStorage() != nullptr, client.GameServer() != nullptr};
  uint32_t bits = 0;
  // The byte size serves as the element count, which holds as long as a bool takes one byte.
  for (uint32_t i = 0; i < sizeof(present); ++i)
    if (present[i]) bits |= 1u << i;
  return bits;
}

}  // namespace

// Serve runs its lambda before it returns, so the lambdas may capture the locals of their case by
// reference.
Served ServeCoreAndUser(OnlinePlatform& client, DaemonMessage type, DaemonReader& in, DaemonWriter& out) {
  using M = DaemonMessage;
  switch (type) {
    case M::kInitGameServer: {
      GameServerParams params;
      params.ip = in.GetU32();
      params.serverPort = in.GetU16();
      params.gamePort = in.GetU16();
      params.queryPort = in.GetU16();
      const uint32_t mode = in.GetU32();
      // Fail only marks the reader. The cast below still runs, but Serve then answers kBad before
      // params reaches the client.
      if (mode > static_cast<uint32_t>(GameServerMode::kAuthenticationAndSecure)) in.Fail("an unknown server mode");
      params.mode = static_cast<GameServerMode>(mode);
      const std::string version = in.GetText();
      // params.version points into the local string, so the string has to live until Serve has
      // returned.
      params.version = version.c_str();
      // The address of client is never null, so the presence flag is true here and the call's own
      // result follows as a second bool.
      return Serve(&client, in, out, [&](OnlinePlatform& c) { out.PutBool(c.InitGameServer(params)); });
    }
    case M::kShutdownGameServer:
      return Serve(&client, in, out, [&](OnlinePlatform& c) { c.ShutdownGameServer(); });
    case M::kHasInterfaces:
      return Serve(&client, in, out, [&](OnlinePlatform& c) { out.PutU32(InterfaceBits(c)); });

    case M::kGetUserId:
      // When the interface is missing, the answer ends after a false flag; no user id follows.
      return Serve(client.User(), in, out, [&](PlatformUser& u) { out.PutId(u.GetUserId()); });
    case M::kIsLoggedOn:
      return Serve(client.User(), in, out, [&](PlatformUser& u) { out.PutBool(u.IsLoggedOn()); });
    case M::kIsBehindNat:
      return Serve(client.User(), in, out, [&](PlatformUser& u) { out.PutBool(u.IsBehindNat()); });
    case M::kRequestEncryptedAppTicket: {
      const std::vector<uint8_t> data = in.GetBytes(kMaxTextBytes);
      return Serve(client.User(), in, out, [&](PlatformUser& u) {
        out.PutU64(u.RequestEncryptedAppTicket(data.data(), static_cast<uint32_t>(data.size())));
      });
    }
    case M::kGetEncryptedAppTicket: {
      // A request over kMaxBufferRequest is cut to it, not refused. Buffer adds one byte that
      // Capacity leaves out: asking for 1024 allocates 1025 and offers the call 1024.
      std::vector<char> ticket = Buffer(in.GetU32());
      return Serve(client.User(), in, out, [&](PlatformUser& u) {
        uint32_t size = 0;
        const bool ok = u.GetEncryptedAppTicket(ticket.data(), Capacity(ticket), &size);
        out.PutBool(ok);
        // The size comes from the call and is held to the buffer: a reported 3000 with a capacity
        // of 2048 sends 2048 bytes. A failed call sends an empty byte string, so the field is
        // present either way.
        out.PutBytes(ticket.data(), ok ? std::min(size, Capacity(ticket)) : 0);
      });
    }
    case M::kGetAuthSessionTicket: {
      std::vector<char> ticket = Buffer(in.GetU32());
      return Serve(client.User(), in, out, [&](PlatformUser& u) {
        uint32_t size = 0;
        const uint32_t handle = u.GetAuthSessionTicket(ticket.data(), Capacity(ticket), &size);
        out.PutU32(handle);
        // This call has no bool result; a handle of 0 counts as failure and sends no ticket bytes.
        out.PutBytes(ticket.data(), handle != 0 ? std::min(size, Capacity(ticket)) : 0);
      });
    }
    case M::kStartVoiceRecording:
      return Serve(client.User(), in, out, [&](PlatformUser& u) { u.StartVoiceRecording(); });
    case M::kStopVoiceRecording:
      return Serve(client.User(), in, out, [&](PlatformUser& u) { u.StopVoiceRecording(); });
    case M::kGetAvailableVoice:
      return Serve(client.User(), in, out, [&](PlatformUser& u) {
        uint32_t bytes = 0;
        // The call fills in bytes, so it has to run before the second field is written. Both
        // fields go out whatever the result is.
        out.PutU32(static_cast<uint32_t>(u.GetAvailableVoice(&bytes)));
        out.PutU32(bytes);
      });
    case M::kGetVoice: {
      std::vector<char> voice = Buffer(in.GetU32());
      return Serve(client.User(), in, out, [&](PlatformUser& u) {
        uint32_t written = 0;
        const PlatformVoiceResult result = u.GetVoice(voice.data(), Capacity(voice), &written);
        out.PutU32(static_cast<uint32_t>(result));
        out.PutBytes(voice.data(), result == PlatformVoiceResult::kOk ? std::min(written, Capacity(voice)) : 0);
      });
    }
    case M::kDecompressVoice: {
      const std::vector<uint8_t> compressed = in.GetBytes(kMaxBufferRequest);
      // The fields are taken in wire order: compressed data, output capacity, sample rate.
      // Swapping these reads would misread the request.
      std::vector<char> pcm = Buffer(in.GetU32());
      const uint32_t rate = in.GetU32();
      return Serve(client.User(), in, out, [&](PlatformUser& u) {
        uint32_t written = 0;
        const PlatformVoiceResult result =
            u.DecompressVoice(compressed.data(), static_cast<uint32_t>(compressed.size()), pcm.data(),
                              Capacity(pcm), &written, rate);
        out.PutU32(static_cast<uint32_t>(result));
        // The reported count goes out uncut and apart from the data, so the client still gets it
        // when the result is not kOk and the byte string is empty.
        out.PutU32(written);
        out.PutBytes(pcm.data(), result == PlatformVoiceResult::kOk ? std::min(written, Capacity(pcm)) : 0);
      });
    }
    case M::kGetVoiceOptimalSampleRate:
      return Serve(client.User(), in, out, [&](PlatformUser& u) { out.PutU32(u.GetVoiceOptimalSampleRate()); });

    case M::kGetAppId:
      return Serve(client.Utils(), in, out, [&](PlatformUtils& u) { out.PutU32(u.GetAppId()); });
    case M::kGetImageRgba: {
      const int32_t image = in.GetI32();
      const uint32_t bytes = in.GetU32();
      // Unlike the capacities above, an oversized image is refused, not cut. The pixel buffer is
      // allocated inside the lambda, which Serve skips after a failure, so a huge size never
      // reaches the allocation.
      if (bytes > kMaxBufferRequest) in.Fail("an image larger than a message");
      return Serve(client.Utils(), in, out, [&](PlatformUtils& u) {
        std::vector<uint8_t> pixels(bytes);
        const bool ok = u.GetImageRgba(image, pixels.data(), bytes);
        out.PutBool(ok);
        // Success sends exactly the number of bytes asked for, as GetImageRgba reports no size of
        // its own.
        out.PutBytes(pixels.data(), ok ? bytes : 0);
      });
    }
    case M::kIsOverlayEnabled:
      return Serve(client.Utils(), in, out, [&](PlatformUtils& u) { out.PutBool(u.IsOverlayEnabled()); });
    case M::kIsAntiCheatBanned:
      return Serve(client.Apps(), in, out, [&](PlatformApps& a) { out.PutBool(a.IsAntiCheatBanned()); });
    default:
      // Not an error: ServeDaemonCall goes on to the next area's handler and fails the request
      // only when none takes it.
      return Served::kNotMine;
  }
}

}  // namespace qv::daemon_calls
