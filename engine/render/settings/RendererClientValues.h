// The engine client's console values as the renderer reads and writes them ("Fullscreen",
// "TextureLOD", "ShadowMapSize", "DrawShadows", and the written-back "DeviceName", "ScreenWidth"
// and "ScreenHeight"). By default they are the current client's (FindConsoleVar,
// GetConsoleVarString, GetConsoleVarBool, SetConsoleVarString and SetConsoleVarFloat of
// "IEngineClient.Default"); tests install their own values.
//
// Threads: main thread (start-up, reset and the video glue run there) and the render thread
// (target sets read the shadow settings when they are made).
#pragma once

#include <string>

namespace qv {

class IRendererClientValues {
 public:
  virtual ~IRendererClientValues() = default;
  // Whether the client has a value of that name.
  virtual bool HasValue(const char* name) = 0;
  // The value's text; empty when the client has no such value.
  virtual std::string GetValueString(const char* name) = 0;
  // True only when the value exists and its text is exactly "True".
  virtual bool IsValueTrue(const char* name) = 0;
  // Sets or creates the value.
  virtual void SetValueString(const char* name, const char* text) = 0;
  // Sets or creates the value as a number (its text is the number's "%f" form).
  virtual void SetValueFloat(const char* name, float value) = 0;
};

// Never null: the installed values, else the current engine client's (none while no client runs:
// no value exists and setting one does nothing).
IRendererClientValues& GetRendererClientValues();
// Null puts the engine client's back.
void SetRendererClientValues(IRendererClientValues* values);

}  // namespace qv
