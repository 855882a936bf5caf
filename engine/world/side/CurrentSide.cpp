/*
 * Tracks whether the client or the server side is current and lets scope objects switch it for a
 * block. Selecting stores the side before calling the registered shell's OnActivated, so the shell
 * already sees itself as current.
 */
#include "engine/app/gamemodule/ClientShell.h"
#include "engine/app/gamemodule/ServerShell.h"
#include "engine/world/side/SideServices.h"

namespace qv {
namespace {

// Main thread only, so plain globals.
int32_t g_currentSide = kSideNone;
IClientShell* g_clientShell = nullptr;
IServerShell* g_serverShell = nullptr;

// Selects a side given as 1 or 2; other values select nothing.
void SelectSide(int32_t side) {
  if (side == kSideClient) {
    SelectClientSide();
  } else if (side == kSideServer) {
    SelectServerSide();
  }
}

}  // namespace

int32_t GetCurrentSide() { return g_currentSide; }

// Changes the value alone; no shell is activated.
void SetCurrentSideForTest(int32_t side) { g_currentSide = side; }

void SelectClientSide() {
  g_currentSide = kSideClient;
  if (g_clientShell != nullptr) g_clientShell->OnActivated();
}

void SelectServerSide() {
  g_currentSide = kSideServer;
  if (g_serverShell != nullptr) g_serverShell->OnActivated();
}

void SetClientSideShell(IClientShell* shell) { g_clientShell = shell; }
void SetServerSideShell(IServerShell* shell) { g_serverShell = shell; }

CClientSideScope::CClientSideScope() : remembered_(g_currentSide) { SelectClientSide(); }

// Reselects only a remembered server; if no side was current before, the client stays selected.
CClientSideScope::~CClientSideScope() {
  if (remembered_ == kSideServer) SelectServerSide();
}

CServerSideScope::CServerSideScope() : remembered_(g_currentSide) { SelectServerSide(); }

CServerSideScope::~CServerSideScope() {
  if (remembered_ == kSideClient) SelectClientSide();
}

CSideScope::CSideScope(int32_t side)
    : remembered_(static_cast<int16_t>(g_currentSide)), requested_(static_cast<int16_t>(side)) {
  SelectSide(side);
}

// Equal sides need no second activation. A remembered kSideNone selects nothing, so the requested
// side then stays current.
CSideScope::~CSideScope() {
  if (remembered_ != requested_) SelectSide(remembered_);
}

}  // namespace qv
