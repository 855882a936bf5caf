#pragma once
// Values passed between the game and a movie: variables, call arguments and results. A value of
// type Object refers to a named object inside a movie (a button, a text field) and holds a
// reference on that movie until it is released or replaced. Main thread.
#include <cstdint>
#include <string>
#include <string_view>

#include "kits/ui/UIRef.h"

namespace uikit {

class IMovie;

enum class EValueType : uint8_t { Undefined, Null, Bool, Number, String, WideString, Object };

class CValue {
 public:
  CValue() = default;
  CValue(bool value) : type_(EValueType::Bool), bool_(value) {}
  CValue(double value) : type_(EValueType::Number), number_(value) {}
  CValue(int value) : CValue(static_cast<double>(value)) {}
  CValue(std::string_view text) : type_(EValueType::String), text_(text) {}
  CValue(const char* text) : CValue(std::string_view(text != nullptr ? text : "")) {}
  CValue(std::u16string_view text) : type_(EValueType::WideString), wide_(text) {}
  // Without this a wide literal would convert to bool.
  CValue(const char16_t* text) : CValue(std::u16string_view(text != nullptr ? text : u"")) {}
  // An object of `movie` named by its path there ("menu.start"). Defined in UIKit.h.
  static CValue Object(IMovie& movie, std::string_view path);
  static CValue MakeNull() {
    CValue value;
    value.type_ = EValueType::Null;
    return value;
  }

  EValueType Type() const { return type_; }
  bool IsUndefined() const { return type_ == EValueType::Undefined; }
  bool GetBool() const { return bool_; }
  double GetNumber() const { return number_; }
  // String: the text; Object: the object's path.
  const std::string& GetString() const { return text_; }
  const std::u16string& GetWideString() const { return wide_; }
  IMovie* GetMovie() const { return movie_; }

  // Drops the movie reference of an Object and makes the value Undefined.
  void Release() { *this = CValue(); }

 private:
  EValueType type_ = EValueType::Undefined;
  bool bool_ = false;
  double number_ = 0.0;
  std::string text_;
  std::u16string wide_;
  IMovie* movie_ = nullptr;
  TRef<CRefCounted> movieRef_;  // keeps movie_ alive
};

}  // namespace uikit
