// How a button looks in each of its states, apart from how it behaves, so that the look can be
// one plain style for every kind and every DPI.
#pragma once

#include <string>

#include "platform/draw/gdi.h"

namespace nvctl {

struct ButtonLook {
  DWORD kind = 0;  // BS_ type bits
  bool leftText = false;
  bool multiLine = false;  // a text wider than the button breaks between words
  UINT check = 0;
  bool pushed = false;
  bool focused = false;
  bool enabled = true;
  HFONT font = nullptr;
  HBRUSH background = nullptr;  // the parent's answer for check boxes and radio buttons
  std::u16string text;
};

void PaintButton(HDC dc, const RECT& client, const ButtonLook& look);

}  // namespace nvctl
