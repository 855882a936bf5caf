// The engine client's online request object through its life: made at start-up (it becomes the
// process's request object, which IEngineCommon slot 13 answers), started, updated once per
// client frame, and stopped then deleted at termination. The client's session query and its
// content-scan notice are the object's answers.
//
// Contract
// - Create makes the object when there is none (a second Create keeps the one made first).
// - Start, Update and Stop do nothing without an object; Stop deletes it after its stop call.
// - IsSessionActive: an object exists and its request is active (state 1). While it is true the
//   client starts no content scan.
// - The destructor stops and deletes an object still held.
//
// Threads: main thread only, like the client.
#pragma once

#include <memory>

#include "engine/online/requestobject/ClientRequestObject.h"

namespace qv {

class INetOnlineService;

class CClientRequestObjects {
 public:
  // Both are handed to the object (ClientRequestObject.h) and must outlive this.
  explicit CClientRequestObjects(const IClientStateFlags* clientFlags = nullptr,
                                 INetOnlineService* service = nullptr)
      : clientFlags_(clientFlags), service_(service) {}
  ~CClientRequestObjects() { Stop(); }
  CClientRequestObjects(const CClientRequestObjects&) = delete;
  CClientRequestObjects& operator=(const CClientRequestObjects&) = delete;

  void Create();
  void Start();
  void Update();
  void Stop();

  bool IsSessionActive() const;
  // The client tells the object that a content-scan result is being applied; the object's answer
  // (IsContentScanBlocked) changes nothing here.
  void NoticeContentScan();

  // Null before Create and after Stop.
  CClientRequestObject* Get() const { return object_.get(); }

 private:
  const IClientStateFlags* clientFlags_;
  INetOnlineService* service_;
  std::unique_ptr<CClientRequestObject> object_;
};

}  // namespace qv
