// One connection of the daemon: hello, requests and items, with no socket in sight.
#include "engine/online/local/daemon/server/DaemonSession.h"

#include <utility>

#include "engine/online/local/universe/ClientDispatch.h"

namespace qv {

// Carries one client from hello to close, working on byte buffers alone. Receive gives bytes to
// the assembler, ServeFrames takes complete frames out, and HandleFrame sends them to HandleHello
// until client_ is set and to ServeDaemonCall after that. Answers, items and errors all pass
// through Queue into output_, which the owner drains with Output and Consume. Consume calls
// ServeFrames again, so draining output can also run requests. Close is final: later input is
// ignored, while queued output can still be sent.
DaemonSession::DaemonSession(LocalUniverse& universe, const DaemonToken& token,
                             const DaemonClientFactory& factory)
    : universe_(universe), token_(token), factory_(factory) {}

DaemonSession::~DaemonSession() {
  if (client_) client_->Shutdown();
}

void DaemonSession::Receive(const uint8_t* data, size_t size) {
  if (closed_) return;
  frames_.Append(data, size);
  ServeFrames();
}

void DaemonSession::ServeFrames() {
  while (!closed_ && OutputSize() < kOutputHighWater && frames_.NextFrame(body_)) HandleFrame(body_);
  // NextFrame answers false both for an incomplete frame and for a bad length; Failed tells the
  // two apart. Complete frames ahead of the bad length have been served by then.
  if (!closed_ && frames_.Failed()) Close(frames_.Error(), true);
}

void DaemonSession::HandleFrame(const std::vector<uint8_t>& body) {
  DaemonReader reader(body.data(), body.size());
  const DaemonMessage type = reader.ReadType();
  if (!client_) {
    if (type != DaemonMessage::kHello) {
      Close("the first message is not a hello", true);
      return;
    }
    HandleHello(reader);
    return;
  }
  const auto number = static_cast<uint16_t>(type);
  if (number < static_cast<uint16_t>(DaemonMessage::kFirstCall) ||
      number > static_cast<uint16_t>(DaemonMessage::kLastCall)) {
    Close("message type " + std::to_string(number) + " is no request", true);
    return;
  }
  // The sequence is echoed at the head of the answer, ahead of the fields the handler writes.
  const uint32_t sequence = reader.GetU32();
  DaemonWriter answer(DaemonMessage::kAnswer);
  answer.PutU32(sequence);
  if (reader.Failed() || !ServeDaemonCall(*client_, type, reader, answer) || !reader.AtEnd()) {
    // An error the reader already holds names the cause better, so it is kept. Without one, a body
    // read exactly means the handler refused the request, and otherwise bytes were left over.
    if (!reader.Failed())
      reader.Fail(reader.AtEnd() ? "an unknown request" : "bytes after the request's fields");
    Close("request " + std::to_string(number) + ": " + reader.Error(), true);
    return;
  }
  Queue(answer.Finish());
}

void DaemonSession::HandleHello(DaemonReader& reader) {
  // A failed read makes the later ones answer zero values, so the fields are read in a row and the
  // one AtEnd check catches a hello that is too short or too long.
  const uint32_t version = reader.GetU32();
  // The cap stops a longer token, but a shorter one passes the reader; hence the size test before
  // SameToken compares kTokenBytes bytes.
  const std::vector<uint8_t> token = reader.GetBytes(kTokenBytes);
  const std::string persona = reader.GetText(kMaxPersonaBytes);
  const OnlineId wanted = reader.GetId();
  if (!reader.AtEnd()) {
    Close("a bad hello", true);
    return;
  }
  // The token is checked before anything else is looked at, and in constant time.
  if (token.size() != kTokenBytes || !SameToken(token.data(), token_.token.data(), kTokenBytes)) {
    Close("a wrong token", true);
    return;
  }
  if (version != kProtocolVersion) {
    Close("protocol version " + std::to_string(version) + " (this daemon speaks " +
              std::to_string(kProtocolVersion) + ")",
          true);
    return;
  }
  // An id of 0 means the client has no wish and is accepted in either mode.
  if (wanted.ToU64() != 0 && !universe_.Config().testMode) {
    Close("only a daemon in test mode lets a client choose its id", true);
    return;
  }
  const OnlineId user = universe_.CreateUser(persona, wanted);
  if (!user.IsValid()) {
    Close("the universe gives no user for this hello", true);
    return;
  }
  DaemonClient client = factory_ ? factory_(universe_, user) : DaemonClient{};
  if (!client.platform || !client.platform->Init()) {
    // client_ is not set yet, so the destructor would not shut this client down; it has to happen
    // here.
    if (client.platform) client.platform->Shutdown();
    Close("the universe cannot sign the user in", true);
    return;
  }
  // Setting client_ marks the hello as done: from the next frame on, HandleFrame expects requests.
  // That is why it waits until Init has succeeded.
  client_ = std::move(client.platform);
  clientDispatch_ = client.dispatch;
  user_ = user;
  DaemonWriter welcome(DaemonMessage::kWelcome);
  welcome.PutId(user_);
  welcome.PutU32(universe_.Config().appId);
  Queue(welcome.Finish());
}

void DaemonSession::CollectItems() {
  if (closed_ || !client_ || OutputSize() >= kOutputHighWater) return;
  items_.clear();
  universe_.TakeItems(user_, items_);
  using Kind = UniverseItem::Kind;
  for (const UniverseItem& item : items_) {
    std::vector<uint8_t> frame = EncodeItem(item);
    Queue(frame);
    const bool lastOfQuery = item.kind == Kind::kRulesFailed || item.kind == Kind::kRulesComplete ||
                             item.kind == Kind::kPingResponded || item.kind == Kind::kPingFailed;
    if (lastOfQuery && clientDispatch_ != nullptr)
      clientDispatch_->ForgetQuery(static_cast<ServerQuery>(item.handle));
  }
  items_.clear();
}

void DaemonSession::Close(const std::string& reason, bool tellClient) {
  // The first reason is kept, and at most one error frame is queued.
  if (closed_) return;
  closed_ = true;
  closeReason_ = reason;
  if (tellClient) {
    DaemonWriter error(DaemonMessage::kError);
    error.PutText(reason);
    Queue(error.Finish());
  }
}

// The insert may move output_, so a pointer from Output holds only until the next Queue or
// Consume.
void DaemonSession::Queue(std::vector<uint8_t>& frame) {
  if (sent_ > 0 && sent_ == output_.size()) {
    output_.clear();
    sent_ = 0;
  }
  output_.insert(output_.end(), frame.begin(), frame.end());
}

void DaemonSession::Consume(size_t count) {
  sent_ += std::min(count, OutputSize());
  // Sent bytes stay at the front until they exceed 1 MiB, so small sends don't each shift the
  // rest. With 3 MiB queued, sending 0.5 MiB only moves sent_; once 1.25 MiB is sent, that part is
  // erased and the remaining 1.75 MiB moves to the front.
  if (sent_ == output_.size()) {
    output_.clear();
    sent_ = 0;
  } else if (sent_ > (1u << 20)) {
    output_.erase(output_.begin(), output_.begin() + static_cast<std::ptrdiff_t>(sent_));
    sent_ = 0;
  }
  // Requests held back while the output was full are served now that it has room.
  if (OutputSize() < kOutputHighWater) ServeFrames();
}

}  // namespace qv
