// Queries of the null device. An event query signals at the first GetData after Issue(kEnd)
// (never, when the script says so); an occlusion query answers the script's next pixel count,
// taken when it ends. Both answer kErrDeviceLost while the device is lost.
#pragma once

#include <cstdint>
#include <mutex>

#include "kits/device/Device.h"
#include "kits/device/null/NullObject.h"

namespace devicekit::null {

class NullQuery final : public NullObject<CountedObject<IQuery>> {
 public:
  NullQuery(NullObjectSetup setup, QueryType type) : NullObject(std::move(setup)), type_(type) {}

  QueryType GetType() const override { return type_; }
  uint32_t GetDataSize() const override { return 4; }
  HResult Issue(uint32_t flags) override;
  HResult GetData(void* data, uint32_t size, uint32_t flags) override;

 private:
  enum class Phase : uint8_t { Idle, Begun, Ended };

  const QueryType type_;
  std::mutex mutex_;
  Phase phase_ = Phase::Idle;
  uint32_t result_ = 0;
};

}  // namespace devicekit::null
