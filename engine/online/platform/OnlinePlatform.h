// Placeholder: the platform interface is being written.
#pragma once
namespace qv {
class OnlinePlatform;
}  // namespace qv
