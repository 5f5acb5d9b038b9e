// Test support for screens that must keep every text readable on a small screen: the texts a
// screen drew (watched by the drawing layer while it painted) that ran past their box, past the
// part of the screen their window covers, or were cut short with an ellipsis; and the controls
// of a window that lie over one another. A screen test paints its screen while watching and
// expects both lists empty.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "platform/draw/gdi.h"
#include "platform/draw/recording.h"
#include "platform/text/wtext.h"
#include "platform/window/window.h"

namespace nvtest {

inline std::string TextFitUtf8(const std::u16string& text) { return nvtext::ToUtf8(text); }

inline std::string TextFitRect(const RECT& r) {
  return "{" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + "}";
}

// One line per text that does not fit, saying where it ran out. A text may reach a pixel past
// its box (glyphs' soft edges). Within bounds: also past the window that drew it (leave it out
// for a control that scrolls its content sideways, whose texts may lie beyond its edge).
inline std::vector<std::string> TextsThatDoNotFit(const std::vector<nvgdi::DrawnText>& texts,
                                                  bool withinBounds = true) {
  std::vector<std::string> faults;
  for (const nvgdi::DrawnText& t : texts) {
    RECT room = t.box;
    if (withinBounds) {
      room.left = std::max(room.left, t.bounds.left);
      room.top = std::max(room.top, t.bounds.top);
      room.right = std::min(room.right, t.bounds.right);
      room.bottom = std::min(room.bottom, t.bounds.bottom);
    }
    std::string why;
    if (t.shortened) why = "cut short with an ellipsis";
    else if (t.ink.left < room.left - 1) why = "runs out on the left";
    else if (t.ink.right > room.right + 1) why = "runs out on the right";
    else if (t.ink.top < room.top - 1) why = "runs out at the top";
    else if (t.ink.bottom > room.bottom + 1) why = "runs out at the bottom";
    if (!why.empty())
      faults.push_back("\"" + TextFitUtf8(t.text) + "\" " + why + ": ink " + TextFitRect(t.ink) + ", room " +
                       TextFitRect(room));
  }
  return faults;
}

// An edit box scrolls its text sideways: what it holds may be longer than it is wide.
inline bool TextFitScrollsItsText(HWND window) {
  WCHAR name[32] = {};
  GetClassNameW(window, name, 32);
  std::u16string lower(name);
  for (char16_t& c : lower)
    if (c >= u'A' && c <= u'Z') c = (char16_t)(c + 32);
  return lower == u"edit";
}

inline void TextFitTree(HWND window, std::vector<HWND>* out) {
  if (!IsWindowVisible(window)) return;
  if (!TextFitScrollsItsText(window)) out->push_back(window);
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    TextFitTree(child, out);
}

// Paints the window and its visible children now, one by one, while the drawing layer watches,
// and gives what they drew. A text a window draws counts against that window's rectangle on
// the screen (not the part its parent leaves visible: a control scrolled half out of view is
// not cut by its own layout). Call on the window's thread.
inline std::vector<nvgdi::DrawnText> PaintWatched(HWND window) {
  std::vector<HWND> tree;
  TextFitTree(window, &tree);
  std::vector<nvgdi::DrawnText> texts;
  for (HWND w : tree) {
    // The whole window: a caption is drawn in its frame.
    RECT client{};
    GetWindowRect(w, &client);
    InvalidateRect(w, nullptr, TRUE);
    nvgdi::WatchDrawnTexts(true);
    UpdateWindow(w);
    for (nvgdi::DrawnText& t : nvgdi::TakeDrawnTexts()) {
      if (t.screen) t.bounds = client;
      texts.push_back(std::move(t));
    }
    nvgdi::WatchDrawnTexts(false);
  }
  return texts;
}

// Texts whose ink runs under or touches another visible control of the parent, which paints
// over it (a label's descenders under the edit box of the next row, a radio button's text
// against the button beside it). A text counts against the control that drew it, found by its
// rectangle.
inline std::vector<std::string> TextsUnderOtherControls(const std::vector<nvgdi::DrawnText>& texts, HWND parent) {
  struct Control {
    RECT whole, shown;
    std::u16string text;
  };
  auto same = [](const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
  };
  std::vector<Control> controls;
  RECT room{};
  GetWindowRect(parent, &room);
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (!IsWindowVisible(child)) continue;
    Control c{};
    GetWindowRect(child, &c.whole);
    // What the parent scrolled out of its own rectangle covers nothing.
    c.shown = RECT{std::max(c.whole.left, room.left), std::max(c.whole.top, room.top),
                   std::min(c.whole.right, room.right), std::min(c.whole.bottom, room.bottom)};
    WCHAR text[256] = {};
    GetWindowTextW(child, text, 256);
    c.text = text;
    controls.push_back(c);
  }
  std::vector<std::string> faults;
  for (const nvgdi::DrawnText& t : texts) {
    if (!t.screen || t.text.empty()) continue;
    // Texts of the parent's own controls only.
    if (std::none_of(controls.begin(), controls.end(), [&](const Control& c) { return same(c.whole, t.bounds); }))
      continue;
    for (const Control& c : controls) {
      if (same(c.whole, t.bounds)) continue;
      const RECT& r = c.shown;
      // Touching counts: the ink and the control need a pixel between them.
      const LONG wide = std::min(t.ink.right + 1, r.right) - std::max(t.ink.left - 1, r.left);
      const LONG high = std::min(t.ink.bottom + 1, r.bottom) - std::max(t.ink.top - 1, r.top);
      if (wide > 0 && high > 0)
        faults.push_back("\"" + TextFitUtf8(t.text) + "\" runs under \"" + TextFitUtf8(c.text) + "\": ink " +
                         TextFitRect(t.ink) + ", control " + TextFitRect(r));
    }
  }
  return faults;
}

// Check boxes and radio buttons of the parent whose box, at their right edge, lies closer than
// the gap to a visible control beside it in the same row (a radio button's circle against the
// button that follows it).
inline std::vector<std::string> ControlsSideBySideTooClose(HWND parent, int gap) {
  struct Control {
    RECT rect;
    std::u16string text;
    bool boxAtRight;
  };
  std::vector<Control> controls;
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (!IsWindowVisible(child)) continue;
    Control c{};
    GetWindowRect(child, &c.rect);
    WCHAR text[256] = {};
    GetWindowTextW(child, text, 256);
    c.text = text;
    WCHAR name[32] = {};
    GetClassNameW(child, name, 32);
    std::u16string lower(name);
    for (char16_t& ch : lower)
      if (ch >= u'A' && ch <= u'Z') ch = (char16_t)(ch + 32);
    // Check boxes (2, 3, 5, 6) and radio buttons (4, 9); not group boxes (7) or user buttons (8).
    const LONG kind = GetWindowLongW(child, GWL_STYLE) & 0xF;
    c.boxAtRight = lower == u"button" && kind >= 2 && kind <= 9 && kind != 7 && kind != 8;
    controls.push_back(c);
  }
  std::vector<std::string> faults;
  for (const Control& l : controls)
    for (const Control& r : controls) {
      if (!l.boxAtRight) continue;
      const RECT& a = l.rect;
      const RECT& b = r.rect;
      const std::u16string& left = l.text;
      const std::u16string& right = r.text;
      const LONG high = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
      const bool oneRow = 2 * high > std::min(a.bottom - a.top, b.bottom - b.top);
      const LONG between = b.left - a.right;
      if (oneRow && between >= 0 && between < gap)
        faults.push_back("\"" + TextFitUtf8(left) + "\" " + TextFitRect(a) + " is " + std::to_string(between) +
                         " pixels from \"" + TextFitUtf8(right) + "\" " + TextFitRect(b));
    }
  return faults;
}

// Pairs of visible child controls of the parent whose rectangles overlap, by their texts; rows
// that touch by a line or two (a label's empty lower edge) do not count.
inline std::vector<std::string> OverlappingControls(HWND parent) {
  struct Control {
    HWND window;
    RECT rect;
    std::u16string text;
  };
  std::vector<Control> controls;
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (!IsWindowVisible(child)) continue;
    Control c{child, {}, {}};
    GetWindowRect(child, &c.rect);
    WCHAR text[256] = {};
    GetWindowTextW(child, text, 256);
    c.text = text;
    if (c.rect.right > c.rect.left && c.rect.bottom > c.rect.top) controls.push_back(c);
  }
  std::vector<std::string> faults;
  for (size_t i = 0; i < controls.size(); ++i)
    for (size_t j = i + 1; j < controls.size(); ++j) {
      const RECT& a = controls[i].rect;
      const RECT& b = controls[j].rect;
      const LONG wide = std::min(a.right, b.right) - std::max(a.left, b.left);
      const LONG high = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
      if (wide > 2 && high > 2)
        faults.push_back("\"" + TextFitUtf8(controls[i].text) + "\" " + TextFitRect(a) + " lies over \"" +
                         TextFitUtf8(controls[j].text) + "\" " + TextFitRect(b));
    }
  return faults;
}

}  // namespace nvtest
