// Number literals of an effect source: integers (decimal, or hexadecimal after 0x) and floats
// (digits with an optional fraction and exponent, an optional f suffix; an integer is a float
// too). Read without the locale. Each throws EffectSourceFault naming the line when the text is
// not such a literal or the value does not fit.
#pragma once

#include <cstdint>
#include <string>

namespace qv::tools {

// `negative`: a minus sign came before the literal.
int64_t ReadIntLiteral(const std::string& text, bool negative, uint32_t line);
float ReadFloatLiteral(const std::string& text, bool negative, uint32_t line);

}  // namespace qv::tools
