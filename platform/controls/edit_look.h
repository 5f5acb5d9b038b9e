// How a single-line edit box looks: its text scrolled sideways so the caret stays in view, the
// selection in the highlight colours, the caret as a bar, and a highlighted inner frame while it
// has the focus; also where each character boundary lies, for the caret and the stylus.
#pragma once

#include <string>
#include <vector>

#include "platform/draw/gdi.h"

namespace nvctl {

struct EditLook {
  std::u16string shown;  // the text as shown (masked for a password)
  size_t selStart = 0;
  size_t selEnd = 0;
  size_t caret = 0;
  bool focused = false;
  bool enabled = true;
  bool readOnly = false;
  bool showSelection = false;
  DWORD align = 0;  // ES_LEFT, ES_CENTER or ES_RIGHT
  int scroll = 0;   // pixels of text scrolled out on the left
  HFONT font = nullptr;
  HBRUSH background = nullptr;  // the parent's answer; null for the system colour
};

// Where the text area lies in the client rectangle (margins left and right).
[[nodiscard]] RECT EditTextArea(HDC dc, const RECT& client);
// x of every character boundary 0..n from the start of the text, in the look's font.
[[nodiscard]] std::vector<int> EditEdges(HDC dc, HFONT font, const std::u16string& shown);
// Where the text starts within the text area for an alignment (a text that does not fit
// starts at the left, scrolled).
[[nodiscard]] int EditTextOffset(DWORD align, int areaWidth, int textWidth);

void PaintEdit(HDC dc, const RECT& client, const EditLook& look);

}  // namespace nvctl
