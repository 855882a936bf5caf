#pragma once
// The engine client's user-interface manager: made over the UI kit at start-up, handed to the game
// module through slot 111 (the process-wide manager), terminated and deleted at shutdown after the
// video is shut down. The game module initialises it. Main thread only.
#include <memory>

#include "engine/client/ClientServices.h"

namespace qv {

class CUIMgr;
class IRenderer;

class CClientUI final : public IClientUI {
 public:
  CClientUI();
  ~CClientUI() override;
  CClientUI(const CClientUI&) = delete;
  CClientUI& operator=(const CClientUI&) = delete;

  // The renderer whose user-interface hooks the manager uses (null: none); read by Create.
  void SetRenderer(IRenderer* renderer) { renderer_ = renderer; }

  // Makes the manager over the kit; a second Create keeps the first manager.
  void Create() override;
  void Destroy() override;

  CUIMgr* GetManager() const { return manager_.get(); }

 private:
  IRenderer* renderer_ = nullptr;
  std::unique_ptr<CUIMgr> manager_;
};

}  // namespace qv
