// The universe's lock, clock, call handles, random numbers and per-user queues.
#include "engine/online/local/universe/LocalUniverse.h"

#include <chrono>
#include <deque>
#include <map>
#include <random>

namespace qv {

// Holds the services the universe's parts share: time, random numbers, call handles and one
// mailbox per user. LocalUniverse guards it with its mutex, and the methods here take no lock
// because their callers already hold it. SignIn opens a mailbox, Post fills it, TakeItems drains
// it and the last SignOut destroys it.
class LocalUniverse::Context final : public UniverseContext {
 public:
  Context(LocalUniverse& owner, uint64_t seed)
      : owner_(owner),
        random_(seed != 0 ? seed : std::random_device{}()),
        start_(std::chrono::steady_clock::now()) {}

  uint32_t NowMs() override {
    if (clock_) return clock_();
    const auto elapsed = std::chrono::steady_clock::now() - start_;
    // The cast wraps after 2^32 milliseconds, about 49.7 days.
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
  }
  PlatformCallHandle NewCallHandle() override {
    // After a wrap the counter can land on the invalid value, so it steps once more.
    if (++lastHandle_ == kInvalidPlatformCall) ++lastHandle_;
    return lastHandle_;
  }
  void Post(OnlineId user, UniverseItem item) override {
    auto found = mailboxes_.find(user.ToU64());
    // Items for a user with no client are dropped, not kept for a later sign-in.
    if (found == mailboxes_.end() || found->second.clients == 0) return;
    // A client that does not pump loses what comes after a full mailbox (see the contract).
    if (found->second.items.size() >= kMaxMailboxItems) return;
    found->second.items.push_back(std::move(item));
  }
  bool IsSignedIn(OnlineId user) override {
    auto found = mailboxes_.find(user.ToU64());
    return found != mailboxes_.end() && found->second.clients > 0;
  }
  uint64_t NextRandom() override { return random_(); }
  // Parts must not call this from their constructors: state_ is still null while UniverseState is
  // being built.
  UniverseState& State() override { return *owner_.state_; }

  struct Mailbox {
    int clients = 0;
    std::deque<UniverseItem> items;
  };

  LocalUniverse& owner_;
  std::mt19937_64 random_;
  std::chrono::steady_clock::time_point start_;
  std::function<uint32_t()> clock_;
  PlatformCallHandle lastHandle_ = 0;
  std::map<uint64_t, Mailbox> mailboxes_;
};

LocalUniverse::LocalUniverse(LocalUniverseConfig config)
    : config_(std::move(config)), context_(std::make_unique<Context>(*this, config_.seed)) {
  contextView_ = context_.get();
  // The parts keep a reference to the context, so it is built first. It also dies last, since
  // state_ is declared after it.
  state_ = std::make_unique<UniverseState>(*context_);
  std::string problem;
  if (!config_.ticketKeyFile.empty() && !state_->tickets.UseKeyFile(config_.ticketKeyFile, &problem))
    startProblems_.push_back(problem);
  for (std::string& cloudProblem : state_->cloud.Configure(config_.cloudDirectory, config_.cloudQuotaBytes))
    startProblems_.push_back(std::move(cloudProblem));
}

LocalUniverse::~LocalUniverse() = default;

void LocalUniverse::SetClock(std::function<uint32_t()> clock) {
  std::lock_guard<std::mutex> lock(mutex_);
  // NowMs calls this clock with the lock held, so it must not call back into the universe.
  context_->clock_ = std::move(clock);
}

OnlineId LocalUniverse::CreateUser(const std::string& personaName, OnlineId wanted) {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_->users.CreateUser(personaName, wanted, config_.testMode);
}

void LocalUniverse::SignIn(OnlineId user) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++context_->mailboxes_[user.ToU64()].clients;
}

void LocalUniverse::SignOut(OnlineId user) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = context_->mailboxes_.find(user.ToU64());
  if (found == context_->mailboxes_.end()) return;
  // With two clients the first sign-out leaves the mailbox in place; the second erases it along
  // with its unread items.
  if (--found->second.clients <= 0) context_->mailboxes_.erase(found);
}

void LocalUniverse::TakeItems(OnlineId user, std::vector<UniverseItem>& out) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = context_->mailboxes_.find(user.ToU64());
  if (found == context_->mailboxes_.end()) return;
  // Clients of the same user share one mailbox, so the first to pump takes everything.
  for (auto& item : found->second.items) out.push_back(std::move(item));
  found->second.items.clear();
}

}  // namespace qv
