// The effect kit: compiled effects run over the device kit. An effect is a set of parameters
// (with annotations and defaults), techniques and passes; a pass is a GLSL program of the device
// with render-state and sampler-state assignments and the samplers its fragment shader reads.
// The engine's shader-effect layer drives it exactly as it drove the effect object of its
// original design: walk parameters and techniques at load, set values, then Begin / BeginPass /
// CommitChanges / EndPass / End around draws.
//
// Contract
// - CreateEffect reads a payload (EffectPayload.h), refusing a damaged one whole, and links one
//   device program per program of the payload at once. It also checks that every uniform the
//   device reports active (FindUniform) is in the used list of every pass that runs the program
//   (a builder fault otherwise: refused with a message); the check is the same on both
//   back-ends (the null device reports every declared uniform active, GL what its linker kept).
//   Every active uniform is sent its parameter's default at once, so a uniform whose GLSL type
//   does not take its parameter's value refuses the payload too. `log` receives the reason of a
//   refusal (cut to logSize, always terminated).
// - Handles: 0 is "none". A handle names one parameter, annotation, technique or pass of one
//   effect; it stays valid for the effect's life. Passing another effect's handle, or a handle
//   of the wrong kind, answers kErrInvalidCall (or 0 / false for the handle and bool answers).
// - Values: SetValue copies min(bytes, the parameter's value size) bytes; a texture parameter's
//   value is one devicekit::IBaseTexture* (the effect holds a reference to the texture it was
//   given until another value, or the effect's release, replaces it). Values set between
//   BeginPass and EndPass reach the device at CommitChanges; values set outside a pass reach it
//   at the next BeginPass. Only values that changed since a program last received them are sent
//   (a value set again unchanged is no change).
// - A texture value is one whole pointer: SetValue or GetValue of a texture parameter with fewer
//   bytes answers kErrInvalidCall. GetValue of a texture parameter answers the texture with a
//   reference for the caller (as the device's Get operations do). GetValue of an annotation
//   answers its 4-byte word, or a string's `const char*`.
// - Typed reads of a parameter: only a scalar that is no array reads as a number.
// - Begin(passes, flags): the current technique must be set. With flags 0 the effect saves every
//   render state and sampler state that any pass of the technique assigns, and the program and
//   textures of the units its samplers use, and restores them at End; kDoNotSaveState saves
//   nothing. BeginPass(n) sets the pass's program, render states, sampler states and textures
//   and uploads every value the program uses; EndPass leaves the device as it is. Begin does not
//   nest; SetTechnique between Begin and End, BeginPass while a pass is open or past the
//   technique's passes, and CommitChanges or EndPass outside a pass answer kErrInvalidCall. End
//   closes a pass left open.
// - Device loss: OnLostDevice lets go of every Default-pool texture the effect holds (a
//   parameter's value then reads null until it is set again; a texture Begin saved is restored
//   as null), because the device's Reset fails while one lives. Programs live through a reset;
//   OnResetDevice makes the next pass send every value again.
// - Pools: effects made with one pool are listed by it; the pool's OnLostDevice/OnResetDevice
//   reach each of them. Parameters flagged shared are reported as such but keep their values
//   per effect (the engine pushes its global values into the active effect itself).
//
// Threads: one thread at a time per effect (the render thread). Creation may run on any thread
// that may create device programs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kits/device/Device.h"
#include "kits/effect/EffectPayload.h"

namespace effectkit {

using devicekit::HResult;
using Handle = uint32_t;

// Begin flags.
inline constexpr uint32_t kDoNotSaveState = 1;

struct EffectDesc {
  uint32_t parameters = 0;
  uint32_t techniques = 0;
};

// Of a parameter or an annotation.
struct ParameterDesc {
  const char* name = nullptr;
  const char* semantic = nullptr;  // "" when none; annotations have none
  ParameterClass parameterClass = ParameterClass::kScalar;
  ParameterType type = ParameterType::kVoid;
  uint32_t rows = 0;
  uint32_t columns = 0;
  uint32_t elements = 0;     // 0: not an array
  uint32_t annotations = 0;
  uint32_t flags = 0;        // kParameterShared, kParameterLiteral, kParameterAnnotation
  uint32_t bytes = 0;        // the value size
};

struct TechniqueDesc {
  const char* name = nullptr;
  uint32_t passes = 0;
  uint32_t annotations = 0;
};

struct PassDesc {
  const char* name = nullptr;
  uint32_t annotations = 0;
};

class IEffectPool : public devicekit::IObject {
 public:
  // Calls OnLostDevice / OnResetDevice of every live effect of the pool.
  virtual HResult OnLostDevice() = 0;
  virtual HResult OnResetDevice() = 0;
};

class IEffect : public devicekit::IObject {
 public:
  virtual HResult GetDesc(EffectDesc* desc) = 0;

  // ---- Walking the effect (parent 0: the effect's top-level parameters)
  virtual Handle GetParameter(Handle parent, uint32_t index) = 0;
  virtual Handle GetParameterByName(Handle parent, const char* name) = 0;
  virtual Handle GetTechnique(uint32_t index) = 0;
  virtual Handle GetTechniqueByName(const char* name) = 0;
  virtual Handle GetPass(Handle technique, uint32_t index) = 0;
  // Annotations of a parameter, technique or pass (compared ignoring case, as the design's
  // effect system did).
  virtual Handle GetAnnotation(Handle object, uint32_t index) = 0;
  virtual Handle GetAnnotationByName(Handle object, const char* name) = 0;
  virtual HResult GetParameterDesc(Handle parameterOrAnnotation, ParameterDesc* desc) = 0;
  virtual HResult GetTechniqueDesc(Handle technique, TechniqueDesc* desc) = 0;
  virtual HResult GetPassDesc(Handle pass, PassDesc* desc) = 0;

  // ---- Typed reads of a parameter's value or an annotation's: kErrInvalidCall when the value
  // cannot be read as that type (a string is no bool; a bool, int or float converts).
  virtual HResult GetBool(Handle handle, bool* value) = 0;
  virtual HResult GetInt(Handle handle, int32_t* value) = 0;
  virtual HResult GetFloat(Handle handle, float* value) = 0;
  virtual HResult GetString(Handle handle, const char** value) = 0;

  // Whether any pass of the technique uses the parameter (the payload's lists).
  virtual bool IsParameterUsed(Handle parameter, Handle technique) = 0;

  // ---- Values
  virtual HResult SetValue(Handle parameter, const void* data, uint32_t bytes) = 0;
  virtual HResult GetValue(Handle parameter, void* data, uint32_t bytes) = 0;

  // ---- Drawing
  virtual HResult SetTechnique(Handle technique) = 0;
  virtual Handle GetCurrentTechnique() = 0;
  virtual HResult Begin(uint32_t* passes, uint32_t flags) = 0;
  virtual HResult BeginPass(uint32_t pass) = 0;
  virtual HResult CommitChanges() = 0;
  virtual HResult EndPass() = 0;
  virtual HResult End() = 0;

  // The unit (sampler register) of the pass's fragment sampler of that GLSL name, or -1.
  virtual int32_t FindPassSampler(Handle pass, const char* samplerName) = 0;

  virtual HResult OnLostDevice() = 0;
  virtual HResult OnResetDevice() = 0;
};

HResult CreateEffectPool(IEffectPool** pool);

// `pool` may be null. `flags` are kept for the caller's record (none change behaviour).
HResult CreateEffect(devicekit::IDevice* device, const void* payload, uint32_t size, uint32_t flags,
                     IEffectPool* pool, IEffect** effect, char* log, size_t logSize);

}  // namespace effectkit
