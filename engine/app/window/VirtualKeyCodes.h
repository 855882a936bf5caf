// Virtual-key codes: the engine keeps these numbers for keys everywhere (key queues, bindings,
// the keyboard device's 256 slots).
#pragma once

#include <cstdint>

namespace qv::vk {

// Mouse buttons share the number space with keys, so one key-state query serves both. They skip
// 0x03, so a button's code cannot be worked out from its index.
constexpr uint32_t kLButton = 0x01;
constexpr uint32_t kRButton = 0x02;
constexpr uint32_t kMButton = 0x04;
constexpr uint32_t kXButton1 = 0x05;
constexpr uint32_t kXButton2 = 0x06;
constexpr uint32_t kBack = 0x08;
constexpr uint32_t kTab = 0x09;
// Pad 5 gives this too while Num Lock is off.
constexpr uint32_t kClear = 0x0C;
// Shared by the main Enter key and the pad's.
constexpr uint32_t kReturn = 0x0D;
// Key events carry these three unsided codes for either side; the sided forms are at 0xA0.
constexpr uint32_t kShift = 0x10;
constexpr uint32_t kControl = 0x11;
constexpr uint32_t kMenu = 0x12;  // Alt
constexpr uint32_t kPause = 0x13;
constexpr uint32_t kCapital = 0x14;  // Caps Lock
constexpr uint32_t kEscape = 0x1B;
constexpr uint32_t kSpace = 0x20;
// From here to kDown, and for Insert and Delete, the pad gives the same codes while Num Lock is
// off.
constexpr uint32_t kPrior = 0x21;  // Page Up
constexpr uint32_t kNext = 0x22;   // Page Down
constexpr uint32_t kEnd = 0x23;
constexpr uint32_t kHome = 0x24;
constexpr uint32_t kLeft = 0x25;
constexpr uint32_t kUp = 0x26;
constexpr uint32_t kRight = 0x27;
constexpr uint32_t kDown = 0x28;
constexpr uint32_t kSelect = 0x29;
constexpr uint32_t kExecute = 0x2B;
constexpr uint32_t kSnapshot = 0x2C;  // Print Screen
constexpr uint32_t kInsert = 0x2D;
constexpr uint32_t kDelete = 0x2E;
constexpr uint32_t kHelp = 0x2F;
// Code is computed from these bases: digit 7 is k0 + 7 = 0x37, and the letter C is kA + 2 = 0x43.
constexpr uint32_t k0 = 0x30;  // digits 0x30..0x39, letters 0x41..0x5A as their ASCII codes
constexpr uint32_t kA = 0x41;
constexpr uint32_t kLWin = 0x5B;
constexpr uint32_t kRWin = 0x5C;
constexpr uint32_t kApps = 0x5D;
constexpr uint32_t kSleep = 0x5F;
// Pad digits run in numeric order from here, so pad 7 is 0x67, distinct from 0x37 on the main row.
constexpr uint32_t kNumpad0 = 0x60;  // ..0x69
constexpr uint32_t kMultiply = 0x6A;
constexpr uint32_t kAdd = 0x6B;
constexpr uint32_t kSeparator = 0x6C;
constexpr uint32_t kSubtract = 0x6D;
constexpr uint32_t kDecimal = 0x6E;
constexpr uint32_t kDivide = 0x6F;
// Function keys are consecutive, so Fn is kF1 + n - 1; F10 at 0x79 and F13 at 0x7C are points in
// the same run.
constexpr uint32_t kF1 = 0x70;  // ..F24 = 0x87
constexpr uint32_t kF10 = 0x79;
constexpr uint32_t kF13 = 0x7C;
constexpr uint32_t kNumLock = 0x90;
constexpr uint32_t kScroll = 0x91;
// Left comes before right in each pair. The SDL key mapping never returns these six, so a handler
// of key events should not wait for them.
constexpr uint32_t kLShift = 0xA0;  // the sided forms, for key-state reads
constexpr uint32_t kRShift = 0xA1;
constexpr uint32_t kLControl = 0xA2;
constexpr uint32_t kRControl = 0xA3;
constexpr uint32_t kLMenu = 0xA4;
constexpr uint32_t kRMenu = 0xA5;
constexpr uint32_t kBrowserBack = 0xA6;
constexpr uint32_t kBrowserForward = 0xA7;
constexpr uint32_t kBrowserRefresh = 0xA8;
constexpr uint32_t kBrowserStop = 0xA9;
constexpr uint32_t kBrowserSearch = 0xAA;
constexpr uint32_t kBrowserFavorites = 0xAB;
constexpr uint32_t kBrowserHome = 0xAC;
// The volume and media codes follow an order unlike SDL's, which is why they are mapped one by one
// and not by offset.
constexpr uint32_t kVolumeMute = 0xAD;
constexpr uint32_t kVolumeDown = 0xAE;
constexpr uint32_t kVolumeUp = 0xAF;
constexpr uint32_t kMediaNextTrack = 0xB0;
constexpr uint32_t kMediaPrevTrack = 0xB1;
constexpr uint32_t kMediaStop = 0xB2;
constexpr uint32_t kMediaPlayPause = 0xB3;
constexpr uint32_t kLaunchMail = 0xB4;
constexpr uint32_t kLaunchMediaSelect = 0xB5;
// The characters noted are those of a US keyboard. The mapping goes by position, so another layout
// may print something else on the same key.
constexpr uint32_t kOem1 = 0xBA;       // ;:
constexpr uint32_t kOemPlus = 0xBB;    // =+
constexpr uint32_t kOemComma = 0xBC;   // ,<
constexpr uint32_t kOemMinus = 0xBD;   // -_
constexpr uint32_t kOemPeriod = 0xBE;  // .>
constexpr uint32_t kOem2 = 0xBF;       // /?
constexpr uint32_t kOem3 = 0xC0;       // `~
constexpr uint32_t kOem4 = 0xDB;       // [{
constexpr uint32_t kOem5 = 0xDC;       // \|
constexpr uint32_t kOem6 = 0xDD;       // ]}
constexpr uint32_t kOem7 = 0xDE;       // '"
constexpr uint32_t kOem102 = 0xE2;     // the extra key left of Z on ISO keyboards
// A bound, not a key: it sizes tables indexed by code, and key-state reads reject any code from
// 256 up.
constexpr uint32_t kCount = 256;       // codes run 0..255

}  // namespace qv::vk
