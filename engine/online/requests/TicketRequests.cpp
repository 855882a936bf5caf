// Text requests, the back end's login ticket and the fixed-answer requests of kinds 3, 11 and 13
// (OnlineRequests.h).
#include "engine/online/requests/OnlineRequests.h"
#include "engine/online/requests/RequestCapture.h"

namespace qv {

namespace {
using LongText = TCapturedText<kCapturedLongText>;
}  // namespace

// Both texts are copied at creation and each keeps at most 254 characters, so one of 300 loses its
// last 46. A null text becomes empty, and the provider therefore cannot tell the two apart.
OnlineRequestPtr MakeQueueProviderRequest88Request(const char16_t* a, const char16_t* b,
                                                   ITicketListener* listener) {
  return MakeProviderCallRequest(kOnlineRequestTicket,
                                 [a = LongText(a), b = LongText(b), listener](IOnlineProvider& p) {
                                   return p.QueueProviderRequest88(a.Get(), b.Get(), listener);
                                 });
}

// The text pointer handed over lies inside the request and dies with it.
OnlineRequestPtr MakeQueueProviderRequest89Request(const char16_t* a, ITicketListener* listener) {
  return MakeProviderCallRequest(kOnlineRequestTicket, [a = LongText(a), listener](IOnlineProvider& p) {
    return p.QueueProviderRequest89(a.Get(), listener);
  });
}

// Captures exactly what the request for operation 88 does; only the provider operation differs.
OnlineRequestPtr MakeQueueProviderRequest90Request(const char16_t* a, const char16_t* b,
                                                   ITicketListener* listener) {
  return MakeProviderCallRequest(kOnlineRequestTicket,
                                 [a = LongText(a), b = LongText(b), listener](IOnlineProvider& p) {
                                   return p.QueueProviderRequest90(a.Get(), b.Get(), listener);
                                 });
}

// Each text has its own fixed buffer inside the request. At 255 two-byte characters apiece, the
// three take 1530 bytes for as long as the request waits, however short the texts are.
OnlineRequestPtr MakeQueueProviderRequest92Request(const char16_t* a, const char16_t* b, const char16_t* c,
                                                   ITicketListener* listener) {
  return MakeProviderCallRequest(kOnlineRequestTicket, [a = LongText(a), b = LongText(b), c = LongText(c),
                                                        listener](IOnlineProvider& p) {
    return p.QueueProviderRequest92(a.Get(), b.Get(), c.Get(), listener);
  });
}

// No listener is passed, so nobody can be told of a result beyond the provider's answer.
OnlineRequestPtr MakeUnsupportedOp94Request(uint32_t a, uint32_t b) {
  return MakeProviderCallRequest(kOnlineRequestTicket,
                                 [a, b](IOnlineProvider& p) { return p.UnsupportedOp94(a, b); });
}

// The listener is borrowed and not checked here, so a null one reaches the provider as it is.
OnlineRequestPtr MakeRequestBackendLoginTicketRequest(ITicketListener* listener) {
  return MakeProviderCallRequest(
      kOnlineRequestTicket, [listener](IOnlineProvider& p) { return p.RequestBackendLoginTicket(listener); });
}

// All five values are copied and passed in the same order. The last four share a type, so the
// compiler would not notice a mix-up.
OnlineRequestPtr MakeUnsupportedOp127Request(uint8_t user, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  return MakeProviderCallRequest(kOnlineRequestKind3,
                                 [=](IOnlineProvider& p) { return p.UnsupportedOp127(user, a, b, c, d); });
}

// The twin of the request for operation 127, with the same captures and kind but another provider
// operation.
OnlineRequestPtr MakeUnsupportedOp128Request(uint8_t user, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  return MakeProviderCallRequest(kOnlineRequestKind3,
                                 [=](IOnlineProvider& p) { return p.UnsupportedOp128(user, a, b, c, d); });
}

// Takes another listener type than the ticket requests and is queued under its own kind.
OnlineRequestPtr MakeQueueProviderRequest180Request(IProviderRequestListener* listener) {
  return MakeProviderCallRequest(
      kOnlineRequestKind13, [listener](IOnlineProvider& p) { return p.QueueProviderRequest180(listener); });
}

// The bytes are copied before this returns, so the caller's block is not needed when the worker
// runs the request.
OnlineRequestPtr MakeQueueProviderRequest182Request(const void* data, uint32_t bytes,
                                                    IProviderRequestListener* listener) {
  return MakeProviderCallRequest(kOnlineRequestKind13,
                                 [copy = CCapturedBytes(data, bytes), listener](IOnlineProvider& p) {
                                   // This provider operation does not answer with a bool: 0
                                   // becomes false, and any other value counts as accepted.
                                   return p.QueueProviderRequest182(copy.Get(), copy.Count(), listener) != 0;
                                 });
}

// Both values are captured by copy, so the request depends on nothing of its caller's.
OnlineRequestPtr MakeUnsupportedOp184Request(uint8_t a, uint32_t b) {
  return MakeProviderCallRequest(kOnlineRequestKind11,
                                 [a, b](IOnlineProvider& p) { return p.UnsupportedOp184(a, b); });
}

}  // namespace qv
