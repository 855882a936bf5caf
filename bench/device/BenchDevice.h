// The devices the device benchmarks draw with: a headless GL device on a small target (llvmpipe
// here) and a null device with logging off, each with the same program, declaration and quad.
#pragma once

#include <cstdint>
#include <memory>

#include "kits/device/Device.h"

namespace devicekit::bench {

struct BenchDevice {
  IFactory* factory = nullptr;
  IDevice* device = nullptr;
  IShaderProgram* program = nullptr;
  IVertexDeclaration* declaration = nullptr;
  IVertexBuffer* quad = nullptr;
  int32_t colour = -1;

  ~BenchDevice();
  explicit operator bool() const { return device != nullptr; }
};

// Null when this machine has no headless GL.
std::unique_ptr<BenchDevice> MakeGlBenchDevice(uint32_t size = 64);
std::unique_ptr<BenchDevice> MakeNullBenchDevice(uint32_t size = 64);

// Binds the program, declaration and quad; the draws then need no other state.
void BindQuad(BenchDevice& bench);

}  // namespace devicekit::bench
