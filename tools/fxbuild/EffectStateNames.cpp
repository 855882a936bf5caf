/*
 * Turns the name and value tokens of a state assignment into the numbers a device state takes. Two
 * constant tables map state names to a state number and a value kind; FindRenderStateName and
 * FindSamplerStateName return a pointer into them, or null. ReadStateValue switches on the kind of
 * the entry it is given and passes the tokens to a word lookup (Named), an integer reader
 * (Unsigned) or its own code for booleans, masks and floats. No mutable state is shared, and a
 * value that does not fit ends in an EffectSourceFault carrying the line the caller passed.
 */
#include "tools/fxbuild/EffectStateNames.h"

#include <cctype>
#include <iterator>

#include "kits/device/DeviceTypes.h"
#include "tools/fxbuild/EffectBuildError.h"
#include "tools/fxbuild/EffectLiterals.h"

namespace qv::tools {

namespace {

using devicekit::RenderState;
using devicekit::SamplerState;
using K = StateValueKind;

// Both enums are stored as plain uint32_t so that one entry type serves render and sampler states.
// The number no longer tells which enum it came from, so a caller has to remember which lookup
// gave it the entry.
constexpr uint32_t R(RenderState state) { return static_cast<uint32_t>(state); }
constexpr uint32_t S(SamplerState state) { return static_cast<uint32_t>(state); }

// The last column picks the parser in ReadStateValue, so it decides which values a state accepts:
// AlphaRef is a byte and refuses 256, while StencilRef is unsigned and takes it. The table is
// scanned from the top and the first match wins, so names must differ by more than case; otherwise
// row order does not matter.
const EffectStateName kRenderStates[] = {
    {"ZEnable", R(RenderState::ZEnable), K::kBool},
    {"ZWriteEnable", R(RenderState::ZWriteEnable), K::kBool},
    {"ZFunc", R(RenderState::ZFunc), K::kCompare},
    {"FillMode", R(RenderState::FillMode), K::kFill},
    {"CullMode", R(RenderState::CullMode), K::kCull},
    {"AlphaTestEnable", R(RenderState::AlphaTestEnable), K::kBool},
    {"AlphaRef", R(RenderState::AlphaRef), K::kByte},
    {"AlphaFunc", R(RenderState::AlphaFunc), K::kCompare},
    {"AlphaBlendEnable", R(RenderState::AlphaBlendEnable), K::kBool},
    {"SrcBlend", R(RenderState::SrcBlend), K::kBlend},
    {"DestBlend", R(RenderState::DestBlend), K::kBlend},
    {"BlendOp", R(RenderState::BlendOp), K::kBlendOp},
    {"SeparateAlphaBlendEnable", R(RenderState::SeparateAlphaBlendEnable), K::kBool},
    {"SrcBlendAlpha", R(RenderState::SrcBlendAlpha), K::kBlend},
    {"DestBlendAlpha", R(RenderState::DestBlendAlpha), K::kBlend},
    {"BlendOpAlpha", R(RenderState::BlendOpAlpha), K::kBlendOp},
    {"BlendFactor", R(RenderState::BlendFactor), K::kUnsigned},
    {"ColorWriteEnable", R(RenderState::ColorWriteEnable), K::kColorMask},
    {"ColorWriteEnable1", R(RenderState::ColorWriteEnable1), K::kColorMask},
    {"ColorWriteEnable2", R(RenderState::ColorWriteEnable2), K::kColorMask},
    {"ColorWriteEnable3", R(RenderState::ColorWriteEnable3), K::kColorMask},
    {"SrgbWriteEnable", R(RenderState::SrgbWriteEnable), K::kBool},
    {"StencilEnable", R(RenderState::StencilEnable), K::kBool},
    {"StencilFail", R(RenderState::StencilFail), K::kStencilOp},
    {"StencilZFail", R(RenderState::StencilZFail), K::kStencilOp},
    {"StencilPass", R(RenderState::StencilPass), K::kStencilOp},
    {"StencilFunc", R(RenderState::StencilFunc), K::kCompare},
    {"StencilRef", R(RenderState::StencilRef), K::kUnsigned},
    {"StencilMask", R(RenderState::StencilMask), K::kUnsigned},
    {"StencilWriteMask", R(RenderState::StencilWriteMask), K::kUnsigned},
    {"TwoSidedStencilMode", R(RenderState::TwoSidedStencilMode), K::kBool},
    {"CcwStencilFail", R(RenderState::CcwStencilFail), K::kStencilOp},
    {"CcwStencilZFail", R(RenderState::CcwStencilZFail), K::kStencilOp},
    {"CcwStencilPass", R(RenderState::CcwStencilPass), K::kStencilOp},
    {"CcwStencilFunc", R(RenderState::CcwStencilFunc), K::kCompare},
    {"ScissorTestEnable", R(RenderState::ScissorTestEnable), K::kBool},
    {"ClipPlaneEnable", R(RenderState::ClipPlaneEnable), K::kUnsigned},
    {"DepthBias", R(RenderState::DepthBias), K::kFloat},
    {"SlopeScaleDepthBias", R(RenderState::SlopeScaleDepthBias), K::kFloat},
};

// Searched apart from the render states, so a name listed only here, such as AddressU, gives null
// from FindRenderStateName.
const EffectStateName kSamplerStates[] = {
    {"AddressU", S(SamplerState::AddressU), K::kAddress},
    {"AddressV", S(SamplerState::AddressV), K::kAddress},
    {"AddressW", S(SamplerState::AddressW), K::kAddress},
    {"BorderColor", S(SamplerState::BorderColor), K::kUnsigned},
    {"MagFilter", S(SamplerState::MagFilter), K::kFilter},
    {"MinFilter", S(SamplerState::MinFilter), K::kFilter},
    {"MipFilter", S(SamplerState::MipFilter), K::kFilter},
    {"MipMapLodBias", S(SamplerState::MipMapLodBias), K::kFloat},
    {"MaxMipLevel", S(SamplerState::MaxMipLevel), K::kUnsigned},
    {"MaxAnisotropy", S(SamplerState::MaxAnisotropy), K::kUnsigned},
    {"SrgbTexture", S(SamplerState::SrgbTexture), K::kBool},
};

// One accepted word and the device number it stands for. Row order in the tables below is also the
// order in which ListNames prints the words in error messages.
struct ValueName {
  const char* name;
  uint32_t value;
};

// Shared by the colour factors (SrcBlend, DestBlend) and the alpha factors (SrcBlendAlpha,
// DestBlendAlpha). BlendFactor is a value here and also a state name in kRenderStates; the two
// never meet because states and values are looked up in different tables.
const ValueName kBlendValues[] = {
    {"Zero", devicekit::blend::kZero}, {"One", devicekit::blend::kOne},
    {"SrcColor", devicekit::blend::kSrcColor}, {"InvSrcColor", devicekit::blend::kInvSrcColor},
    {"SrcAlpha", devicekit::blend::kSrcAlpha}, {"InvSrcAlpha", devicekit::blend::kInvSrcAlpha},
    {"DestAlpha", devicekit::blend::kDestAlpha}, {"InvDestAlpha", devicekit::blend::kInvDestAlpha},
    {"DestColor", devicekit::blend::kDestColor}, {"InvDestColor", devicekit::blend::kInvDestColor},
    {"SrcAlphaSat", devicekit::blend::kSrcAlphaSat}, {"BlendFactor", devicekit::blend::kBlendFactor},
    {"InvBlendFactor", devicekit::blend::kInvBlendFactor},
};
const ValueName kBlendOpValues[] = {
    {"Add", devicekit::blendop::kAdd}, {"Subtract", devicekit::blendop::kSubtract},
    {"RevSubtract", devicekit::blendop::kRevSubtract}, {"Min", devicekit::blendop::kMin},
    {"Max", devicekit::blendop::kMax},
};
// One table for the depth, alpha and both stencil comparisons, so a word added here becomes valid
// for ZFunc, AlphaFunc, StencilFunc and CcwStencilFunc at once.
const ValueName kCompareValues[] = {
    {"Never", devicekit::cmp::kNever}, {"Less", devicekit::cmp::kLess},
    {"Equal", devicekit::cmp::kEqual}, {"LessEqual", devicekit::cmp::kLessEqual},
    {"Greater", devicekit::cmp::kGreater}, {"NotEqual", devicekit::cmp::kNotEqual},
    {"GreaterEqual", devicekit::cmp::kGreaterEqual}, {"Always", devicekit::cmp::kAlways},
};
const ValueName kCullValues[] = {
    {"None", devicekit::cull::kNone}, {"CW", devicekit::cull::kCw}, {"CCW", devicekit::cull::kCcw},
};
const ValueName kFillValues[] = {
    {"Point", devicekit::fill::kPoint}, {"Wireframe", devicekit::fill::kWireframe},
    {"Solid", devicekit::fill::kSolid},
};
// Zero also appears among the blend values with a constant of its own. That is no conflict, since
// a word is looked up only in the table that belongs to the state's kind.
const ValueName kStencilOpValues[] = {
    {"Keep", devicekit::stencilop::kKeep}, {"Zero", devicekit::stencilop::kZero},
    {"Replace", devicekit::stencilop::kReplace}, {"IncrSat", devicekit::stencilop::kIncrSat},
    {"DecrSat", devicekit::stencilop::kDecrSat}, {"Invert", devicekit::stencilop::kInvert},
    {"Incr", devicekit::stencilop::kIncr}, {"Decr", devicekit::stencilop::kDecr},
};
// Unlike the words of the other tables, these may be combined: ReadStateValue ORs their values
// together. None adds no bits, so `None | Red` gives the same mask as `Red`.
const ValueName kColorMaskValues[] = {
    {"Red", devicekit::colorwrite::kRed}, {"Green", devicekit::colorwrite::kGreen},
    {"Blue", devicekit::colorwrite::kBlue}, {"Alpha", devicekit::colorwrite::kAlpha},
    {"All", devicekit::colorwrite::kAll}, {"None", 0},
};
const ValueName kAddressValues[] = {
    {"Wrap", devicekit::address::kWrap}, {"Mirror", devicekit::address::kMirror},
    {"Clamp", devicekit::address::kClamp}, {"Border", devicekit::address::kBorder},
    {"MirrorOnce", devicekit::address::kMirrorOnce},
};
// These numbers come from the TextureFilter enum, whose values need a cast to fit the table's
// uint32_t.
const ValueName kFilterValues[] = {
    {"None", static_cast<uint32_t>(devicekit::TextureFilter::None)},
    {"Point", static_cast<uint32_t>(devicekit::TextureFilter::Point)},
    {"Linear", static_cast<uint32_t>(devicekit::TextureFilter::Linear)},
    {"Anisotropic", static_cast<uint32_t>(devicekit::TextureFilter::Anisotropic)},
};

// Walks both strings in step and stops at the first difference or at the end of the shorter one.
bool SameIgnoringCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i) {
    // std::tolower is undefined for negative arguments other than EOF, and a plain char above 127
    // may be negative, hence the casts to unsigned char.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  // Both strings must end together, or a prefix would match: "ZFun" against "ZFunc" leaves the
  // loop at i = 4 with b[4] still 'c', so the result is false.
  return i == a.size() && b[i] == '\0';
}

// Taking the array by reference keeps its length N in the type, so tables can grow without a
// separate count. The pointer returned is into a table of static lifetime and stays valid while
// the program runs.
template <size_t N>
const EffectStateName* FindName(const EffectStateName (&table)[N], const std::string& name) {
  for (const EffectStateName& entry : table) {
    if (SameIgnoringCase(name, entry.name)) return &entry;
  }
  return nullptr;
}

template <size_t N>
std::string ListNames(const ValueName (&table)[N]) {
  std::string list;
  // The first name gets no separator, the last gets " or " and those between get ", ". For
  // kFillValues, with N = 3, that gives "Point, Wireframe or Solid".
  for (size_t i = 0; i < N; ++i) list += (i == 0 ? "" : i + 1 == N ? " or " : ", ") + std::string(table[i].name);
  return list;
}

// A single named value from the table.
template <size_t N>
uint32_t Named(const EffectStateName& state, const ValueName (&table)[N], const std::vector<EffectToken>& value,
               uint32_t line) {
  // Exactly one identifier is accepted. An empty value, a number or a second token falls through
  // to the throw, so the device's raw numbers cannot be written for these kinds.
  if (value.size() == 1 && value[0].kind == EffectTokenKind::kIdentifier) {
    for (const ValueName& entry : table) {
      if (SameIgnoringCase(value[0].text, entry.name)) return entry.value;
    }
  }
  throw EffectSourceFault(line, std::string(state.name) + " takes " + ListNames(table));
}

// An optionally negative number: the tokens, and whether a minus came first.
bool SplitNumber(const std::vector<EffectToken>& value, std::string& number, bool& negative) {
  // A minus counts only as the first of exactly two tokens. A lone "-" therefore leaves `negative`
  // false and is refused below because it is not a number.
  negative = value.size() == 2 && value[0].kind == EffectTokenKind::kPunct && value[0].text == "-";
  const size_t at = negative ? 1 : 0;
  // One token is expected without a minus and two with it, so `1 2` is refused: `negative` is
  // false, `at` is 0 and the size is 2 rather than 1. `number` is written only on success and
  // never includes the sign.
  if (value.size() != at + 1 || value[at].kind != EffectTokenKind::kNumber) return false;
  number = value[at].text;
  return true;
}

uint32_t Unsigned(const EffectStateName& state, const std::vector<EffectToken>& value, uint32_t limit,
                  uint32_t line) {
  std::string number;
  bool negative = false;
  // A negative number skips the read and reaches the throw, so `-1` is an error instead of
  // wrapping round to a large unsigned value.
  if (SplitNumber(value, number, negative) && !negative) {
    const int64_t read = ReadIntLiteral(number, false, line);
    // The comparison is made in 64 bits before the cast to 32. With a limit of 0xFFFFFFFF, a read
    // value of 4294967296 is seen as too large; casting first would turn it into 0.
    if (read <= limit) return static_cast<uint32_t>(read);
  }
  throw EffectSourceFault(line, std::string(state.name) + " takes an integer from 0 to " + std::to_string(limit));
}

}  // namespace

const EffectStateName* FindRenderStateName(const std::string& name) { return FindName(kRenderStates, name); }
const EffectStateName* FindSamplerStateName(const std::string& name) { return FindName(kSamplerStates, name); }

// Only `kind` and `name` of the entry are used here, the name for messages. Pairing the result
// with `state.state` is left to the caller. Each case returns or throws, so none falls into the
// next.
uint32_t ReadStateValue(const EffectStateName& state, const std::vector<EffectToken>& value, uint32_t line) {
  switch (state.kind) {
    case K::kBool: {
      if (value.size() == 1 && value[0].kind == EffectTokenKind::kIdentifier) {
        if (SameIgnoringCase(value[0].text, "true")) return 1;
        if (SameIgnoringCase(value[0].text, "false")) return 0;
      }
      // The number is compared as text, so a token spelled `01` is refused although its value is
      // 1.
      if (value.size() == 1 && value[0].kind == EffectTokenKind::kNumber && (value[0].text == "0" || value[0].text == "1")) {
        return value[0].text == "1" ? 1 : 0;
      }
      throw EffectSourceFault(line, std::string(state.name) + " takes true or false");
    }
    case K::kBlend: return Named(state, kBlendValues, value, line);
    case K::kBlendOp: return Named(state, kBlendOpValues, value, line);
    case K::kCompare: return Named(state, kCompareValues, value, line);
    case K::kCull: return Named(state, kCullValues, value, line);
    case K::kFill: return Named(state, kFillValues, value, line);
    case K::kStencilOp: return Named(state, kStencilOpValues, value, line);
    case K::kAddress: return Named(state, kAddressValues, value, line);
    case K::kFilter: return Named(state, kFilterValues, value, line);
    case K::kByte: return Unsigned(state, value, 255, line);
    case K::kUnsigned: return Unsigned(state, value, 0xFFFFFFFFu, line);
    case K::kColorMask: {
      // A single number is taken as the finished mask, with 15 as the largest value four bits can
      // hold. Numbers cannot be mixed with names: in the loop below a number is an error.
      if (value.size() == 1 && value[0].kind == EffectTokenKind::kNumber) return Unsigned(state, value, 15, line);
      uint32_t mask = 0;
      for (size_t i = 0; i < value.size(); ++i) {
        // Names stand at even positions and bars at odd ones: `Red | Green | Blue` is five tokens,
        // with names at 0, 2 and 4 and bars at 1 and 3.
        const bool wantName = i % 2 == 0;
        if (wantName && value[i].kind == EffectTokenKind::kIdentifier) {
          // The braces make a one-token value, which is what Named expects. An unknown word
          // therefore throws from Named, with its shorter message.
          mask |= Named(state, kColorMaskValues, {value[i]}, line);
        } else if (wantName || value[i].text != "|" || i + 1 == value.size()) {
          // Reached by something other than a name at an even position, by anything but a bar at
          // an odd one, and by a trailing bar: in `Red |` the bar has i = 1 and i + 1 equals the
          // size.
          throw EffectSourceFault(line, std::string(state.name) + " takes " + ListNames(kColorMaskValues) +
                                            " joined by |, or an integer from 0 to 15");
        }
      }
      // With no tokens the loop does not run and the mask stays 0, which would look the same as
      // None, so an empty value needs this check of its own.
      if (value.empty()) throw EffectSourceFault(line, std::string(state.name) + " needs a value");
      return mask;
    }
    case K::kFloat: {
      std::string number;
      bool negative = false;
      if (!SplitNumber(value, number, negative)) {
        throw EffectSourceFault(line, std::string(state.name) + " takes a number");
      }
      // The state word carries the float's bit pattern, not its rounded value: `-1` is stored as
      // 0xBF800000. The sign goes to ReadFloatLiteral as a flag because SplitNumber has removed it
      // from the text.
      return devicekit::FloatBits(ReadFloatLiteral(number, negative, line));
    }
  }
  // Reached only when `kind` holds none of the enumerators handled above. A new StateValueKind
  // needs its own case, or its states end here.
  throw EffectSourceFault(line, std::string(state.name) + " has no value kind");
}

}  // namespace qv::tools
