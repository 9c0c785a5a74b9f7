#pragma once
// The key codes the host hands to its application: one code per key, whatever the keyboard layout
// produced as text. Letters are their capitals ('A' to 'Z'), digits their characters ('0' to '9');
// Shift, Ctrl and Alt give one code each whichever side was pressed.

namespace wnd_system::vk {

inline constexpr unsigned back = 0x08;
inline constexpr unsigned tab = 0x09;
inline constexpr unsigned enter = 0x0D;
inline constexpr unsigned shift = 0x10;
inline constexpr unsigned control = 0x11;
inline constexpr unsigned menu = 0x12;  // Alt
inline constexpr unsigned escape = 0x1B;
inline constexpr unsigned space = 0x20;
inline constexpr unsigned prior = 0x21;  // Page Up
inline constexpr unsigned next = 0x22;   // Page Down
inline constexpr unsigned end = 0x23;
inline constexpr unsigned home = 0x24;
inline constexpr unsigned left = 0x25;
inline constexpr unsigned up = 0x26;
inline constexpr unsigned right = 0x27;
inline constexpr unsigned down = 0x28;
inline constexpr unsigned insert = 0x2D;
inline constexpr unsigned del = 0x2E;
inline constexpr unsigned f1 = 0x70;   // F1 to F24 follow one after another
inline constexpr unsigned f4 = 0x73;
inline constexpr unsigned f10 = 0x79;
inline constexpr unsigned f24 = 0x87;

}  // namespace wnd_system::vk
