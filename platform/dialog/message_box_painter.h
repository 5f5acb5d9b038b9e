// Draws a message box into its window: the frame, the caption bar, the icon of its MB_ICON
// kind, the wrapped text and the buttons with the focused and the pressed one marked.
#pragma once

#include <string>
#include <vector>

#include "platform/dialog/message_box_layout.h"

namespace nvdlg {

struct MessageBoxLook {
  std::u16string caption;
  std::u16string text;
  UINT iconKind = 0;  // the box type's MB_ICONMASK bits
  std::vector<std::u16string> labels;
  int focused = 0;   // the button Return presses
  int pressed = -1;  // the button under a stylus held down, or -1
};

class MessageBoxPainter {
 public:
  MessageBoxPainter(HFONT textFont, HFONT boldFont, const MessageBoxMetrics& m)
      : textFont_(textFont), boldFont_(boldFont), m_(m) {}
  void Paint(HDC dc, const MessageBoxLayout& layout, const MessageBoxLook& look) const;

 private:
  void PaintCaption(HDC dc, const MessageBoxLayout& layout, const std::u16string& caption) const;
  void PaintIcon(HDC dc, const RECT& r, UINT kind) const;
  void PaintButton(HDC dc, const RECT& r, const std::u16string& label, bool focused, bool pressed) const;
  void PaintSymbol(HDC dc, const RECT& r, const char16_t* symbol, COLORREF colour) const;

  HFONT textFont_;
  HFONT boldFont_;
  MessageBoxMetrics m_;
};

}  // namespace nvdlg
