/*
 * Runs a small text exchange over the net manager's UDP driver, driven by four console commands.
 * The command handlers look up the current probe and call its host, connect, send or close method.
 * Hosting or connecting first makes the probe the net manager's listener, so added and removed
 * connections are reported to it and kept in one list. Sending and closing walk that list, while
 * polling drains the received messages, prints them and may echo them. Forgetting the connections
 * hands the listener role back.
 */
#include "engine/client/NetProbe.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/console/ConsoleVars.h"
#include "engine/core/platform/Platform.h"
#include "engine/core/socket/Sockets.h"
#include "engine/net/message/Message.h"
#include "engine/net/mgr/NetMgr.h"
#include "modules/console/ConsoleRepository.h"

namespace qv {

namespace {

constexpr uint32_t kProbeColour = 0xff007f7f;
constexpr uint32_t kProbeMaxConnections = 16;
constexpr uint32_t kProbeTextSize = 1024;
constexpr uint32_t kProbeCloseReason = 0;

// Set by the constructor, so the probe built last is the one the console commands act on.
CNetProbe* g_currentProbe = nullptr;

CConsoleVarBool g_netProbeEcho("Net.Probe.Echo", false,
                               "When set, the transport probe sends every text it receives back");

// Only strings are passed on, so a format may use at most two %s and callers turn numbers into
// text first.
void Say(const char* format, const char* a = "", const char* b = "") {
  GetConsoleRepository().Print(kProbeColour, 0, format, a, b);
}

// Gives "local" for a null connection or one that has no address to report.
std::string PeerText(CNetDriverConnection* connection) {
  uint8_t address[4] = {};
  uint16_t port = 0;
  if (connection == nullptr || !connection->GetAddress(address, &port)) return "local";
  // The first byte goes lowest: bytes 127, 0, 0, 1 become 0x0100007f.
  const uint32_t host = uint32_t(address[0]) | uint32_t(address[1]) << 8 | uint32_t(address[2]) << 16 |
                        uint32_t(address[3]) << 24;
  char text[kAddressTextSize];
  FormatIPv4AndPort(host, port, text);
  return text;
}

// "27999" or "127.0.0.1:27999": false unless the port is 1..65535.
bool SplitEndpoint(const char* text, std::string* address, uint16_t* port) {
  const std::string all = text;
  const size_t colon = all.rfind(':');
  const std::string portText = colon == std::string::npos ? all : all.substr(colon + 1);
  *address = colon == std::string::npos ? std::string() : all.substr(0, colon);
  // The digit test refuses signs and spaces, which strtoul would accept. Five characters are
  // enough for 65535 and keep the conversion from overflowing; "99999" passes here and fails the
  // range check below.
  if (portText.empty() || portText.size() > 5 ||
      !std::all_of(portText.begin(), portText.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  const unsigned long value = std::strtoul(portText.c_str(), nullptr, 10);
  if (value < 1 || value > 65535) return false;
  *port = static_cast<uint16_t>(value);
  return true;
}

// Joins the arguments with single spaces, so "hello" and "world" become "hello world". Null
// entries are skipped, and a result with no characters counts as failure. It appends, so the
// caller passes an empty string.
bool JoinArguments(int argc, const char* const* argv, std::string* text) {
  if (argc < 1 || argv == nullptr) return false;
  for (int i = 0; i < argc; ++i) {
    if (argv[i] == nullptr) continue;
    if (!text->empty()) *text += ' ';
    *text += argv[i];
  }
  return !text->empty();
}

// Succeeds only when the probe's result is 0; a missing argument prints the usage and leaves the
// probe untouched.
bool ProbeHost(int argc, const char* const* argv) {
  CNetProbe* probe = CNetProbe::GetCurrent();
  if (probe == nullptr) return false;
  if (argc < 1 || argv == nullptr || argv[0] == nullptr) {
    Say("Usage: Net.Probe.Host [address:]port\n");
    return false;
  }
  return probe->Host(argv[0]) == 0;
}

bool ProbeConnect(int argc, const char* const* argv) {
  CNetProbe* probe = CNetProbe::GetCurrent();
  if (probe == nullptr) return false;
  if (argc < 1 || argv == nullptr || argv[0] == nullptr) {
    Say("Usage: Net.Probe.Connect address[:port]\n");
    return false;
  }
  return probe->Connect(argv[0]) == 0;
}

// Succeeds when at least one connection took the text, so sending with no connections reports
// failure.
bool ProbeSend(int argc, const char* const* argv) {
  CNetProbe* probe = CNetProbe::GetCurrent();
  std::string text;
  if (probe == nullptr) return false;
  if (!JoinArguments(argc, argv, &text)) {
    Say("Usage: Net.Probe.Send text\n");
    return false;
  }
  return probe->Send(text.c_str()) > 0;
}

// Succeeds whenever a probe exists, even with nothing to close, because closing is only a request.
bool ProbeClose(int, const char* const*) {
  CNetProbe* probe = CNetProbe::GetCurrent();
  if (probe == nullptr) return false;
  probe->CloseAll();
  return true;
}

// These commands are static objects and exist independently of any probe, which is why each
// handler checks GetCurrent() for null.
CConsoleCommand g_netProbeHost("Net.Probe.Host", &ProbeHost,
                               "Transport probe: host UDP connections: Net.Probe.Host [address:]port");
CConsoleCommand g_netProbeConnect("Net.Probe.Connect", &ProbeConnect,
                                  "Transport probe: connect over UDP: Net.Probe.Connect address[:port]");
CConsoleCommand g_netProbeSend("Net.Probe.Send", &ProbeSend,
                               "Transport probe: send a text to every probe connection");
CConsoleCommand g_netProbeClose("Net.Probe.Close", &ProbeClose, "Transport probe: close every probe connection");

}  // namespace

CNetProbe::CNetProbe(NetMgr& netMgr, INetConnectionListener* restore) : netMgr_(netMgr), restore_(restore) {
  g_currentProbe = this;
}

// Clears the pointer only if it is still this probe's, so destroying an older probe does not hide
// a newer one.
CNetProbe::~CNetProbe() {
  if (g_currentProbe == this) g_currentProbe = nullptr;
}

CNetProbe* CNetProbe::GetCurrent() { return g_currentProbe; }

// Takes over as listener on the first Host or Connect; later calls do nothing until Forget clears
// the flag.
void CNetProbe::Activate() {
  if (active_) return;
  active_ = true;
  netMgr_.SetListener(this);
}

// Answers 6 for a malformed endpoint and 8 without a UDP driver, both before the listener changes;
// otherwise the driver's own result is returned.
int32_t CNetProbe::Host(const char* endpointText) {
  std::string address;
  uint16_t port = 0;
  if (endpointText == nullptr || !SplitEndpoint(endpointText, &address, &port)) {
    Say("[net] host: \"%s\" is not [address:]port\n", endpointText != nullptr ? endpointText : "");
    return 6;
  }
  CNetDriver* driver = netMgr_.FindOrCreateDriver(kNetDriverUdp);
  if (driver == nullptr) {
    Say("[net] host: no UDP driver\n");
    return 8;
  }
  // Must come before the driver call, so that connections are reported to the probe and enter its
  // list.
  Activate();
  const int32_t result = driver->Host(port, address.c_str(), kProbeMaxConnections);
  const std::string portText = std::to_string(port);
  if (result == 0) {
    Say("[net] hosting on port %s%s\n", portText.c_str(), address.empty() ? "" : (" of " + address).c_str());
  } else {
    Say("[net] host on port %s failed (%s)\n", portText.c_str(), std::to_string(result).c_str());
  }
  return result;
}

int32_t CNetProbe::Connect(const char* addressText) {
  CNetDriver* driver = netMgr_.FindOrCreateDriver(kNetDriverUdp);
  if (driver == nullptr) {
    Say("[net] connect: no UDP driver\n");
    return 8;
  }
  Activate();
  // The counter goes into the top byte so that two attempts in the same millisecond get different
  // values: at 5000 ms (0x1388) the first attempt gives 0x01001388 and a second one 0x02001388.
  const uint32_t value = GetMillisecondsSinceStart() ^ (nextConnectionValue_++ << 24);
  const int32_t result = driver->Connect(addressText, nullptr, value, nullptr);
  Say("[net] connect to %s: result %s\n", addressText, std::to_string(result).c_str());
  return result;
}

// Each connection gets its own writer and reader, so no read position is shared between sends.
// Only the sends that the net manager accepts are counted.
uint32_t CNetProbe::Send(const char* text) {
  uint32_t sent = 0;
  for (CNetDriverConnection* connection : connections_) {
    CMessageWriter writer;
    writer.WriteString(text);
    CMessageReader message(writer);
    if (netMgr_.SendMessage(connection, message, kNetSendGuaranteed)) ++sent;
  }
  Say("[net] sent \"%s\" to %s connection(s)\n", text, std::to_string(sent).c_str());
  return sent;
}

// OnConnectionRemoved erases from this same list, so the loop depends on Close only marking the
// connection and the removal coming later.
void CNetProbe::CloseAll() {
  for (CNetDriverConnection* connection : connections_) connection->Close(kProbeCloseReason);
}

void CNetProbe::Poll() {
  // Receiving takes messages out of the net manager, so the probe leaves them alone unless it is
  // the current listener; otherwise it would swallow another listener's traffic.
  if (!active_ || netMgr_.GetListener() != this) return;
  CMessageReader message;
  CNetDriverConnection* connection = nullptr;
  while (netMgr_.ReceiveMessage(&message, &connection)) {
    char text[kProbeTextSize];
    message.ReadString(text, sizeof(text));
    Say("[net] received \"%s\" from %s\n", text, PeerText(connection).c_str());
    // The prefix test stops two echoing probes from answering each other forever: "hello" goes
    // back as "echo: hello", and that text is not echoed again.
    if (g_netProbeEcho.Get() && std::strncmp(text, "echo: ", 6) != 0) {
      const std::string reply = std::string("echo: ") + text;
      CMessageWriter writer;
      writer.WriteString(reply.c_str());
      CMessageReader echo(writer);
      netMgr_.SendMessage(connection, echo, kNetSendGuaranteed);
    }
  }
}

// Empties the list without calling Close, since the pointers may be about to go stale. The
// listener is restored only if the probe still holds that role, so one installed by someone else
// stays. With the flag cleared, a later Host or Connect activates the probe again.
void CNetProbe::Forget() {
  connections_.clear();
  if (active_ && netMgr_.GetListener() == this) netMgr_.SetListener(restore_);
  active_ = false;
}

// Returning true accepts the connection. The list stores a plain pointer that stays until
// OnConnectionRemoved or Forget takes it out.
bool CNetProbe::OnConnectionAdded(CNetDriverConnection* connection, bool local) {
  connections_.push_back(connection);
  Say("[net] connection %s added%s\n", PeerText(connection).c_str(), local ? " (local)" : "");
  return true;
}

void CNetProbe::OnConnectionRemoved(CNetDriverConnection* connection, uint32_t reason) {
  // Removing a connection that is not in the list changes nothing.
  connections_.erase(std::remove(connections_.begin(), connections_.end(), connection), connections_.end());
  Say("[net] connection %s removed (reason %s)\n", PeerText(connection).c_str(), std::to_string(reason).c_str());
}

}  // namespace qv
