// Plain value types of the toolkit: colours, fonts, rectangles, keys and notify events.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class TObject;

// A colour as the window description stores it: a plain colour 0x00BBGGRR, or a system colour
// 0x80000000 + index, which the backend resolves to the desktop's colour of that role.
using TColor = std::uint32_t;
inline constexpr TColor clTeal = 0x00808000;
inline constexpr TColor clLime = 0x0000FF00;
inline constexpr TColor clYellow = 0x0000FFFF;
inline constexpr TColor clWindowText = 0x80000008;
inline constexpr TColor clWindow = 0x80000005;
inline constexpr TColor clBtnFace = 0x8000000F;

inline constexpr bool IsSystemColor(TColor color) { return (color & 0x80000000u) != 0; }
inline constexpr int SystemColorIndex(TColor color) { return static_cast<int>(color & 0xFFu); }
inline constexpr int RedOf(TColor color) { return static_cast<int>(color & 0xFFu); }
inline constexpr int GreenOf(TColor color) { return static_cast<int>((color >> 8) & 0xFFu); }
inline constexpr int BlueOf(TColor color) { return static_cast<int>((color >> 16) & 0xFFu); }

// A font as the window description gives it. A negative height is the character height in
// pixels without internal leading (the em size: -11 is 8 points at 96 pixels per inch); a
// positive one is the full cell height. The backend maps faces it does not have to faces of the
// same metrics and lets its font fallback show the characters the face lacks.
struct TFont {
  std::string name = "MS Sans Serif";
  int height = -11;
  TColor color = clWindowText;
  bool bold = false;

  friend bool operator==(const TFont&, const TFont&) = default;
};

// A rectangle by its left and top edge and its size, in pixels.
struct TRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;

  int Right() const { return left + width; }
  int Bottom() const { return top + height; }
  friend bool operator==(const TRect&, const TRect&) = default;
};

// The size of one line of text in a font: its advance width and the font's line height
// (ascent + descent, without external leading).
struct TextExtent {
  int width = 0;
  int height = 0;
  friend bool operator==(const TextExtent&, const TextExtent&) = default;
};

// The keys that the portable focus and key rules look at; everything else is Other and left to
// the native control (typing, caret movement inside the edit box).
enum class Key { Other, Tab, Enter, Space, Escape, Left, Right, Up, Down };

struct ShiftState {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool Any() const { return shift || ctrl || alt; }
};

// How a control came by the keyboard focus. AutoSelect of the edit box acts on Keyboard only.
enum class FocusCause { Keyboard, Mouse, Other };

enum class TWindowState { wsNormal, wsMinimized, wsMaximized };

// An event handler: a component's OnClick, OnTimer. The argument is the component that sent it.
using TNotifyEvent = std::function<void(TObject* sender)>;
