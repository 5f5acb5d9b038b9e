// A dialog template read out of the handheld's in-memory layout into plain values, so that the
// code that makes the dialog never walks raw template words itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dialog/dialog.h"

namespace nvdlg {

// A template's menu, class or title: absent, an ordinal, or a text.
struct NameOrOrdinal {
  bool isOrdinal = false;
  WORD ordinal = 0;
  std::u16string text;
  [[nodiscard]] bool Empty() const { return !isOrdinal && text.empty(); }
};

struct DialogItemTemplate {
  DWORD style = 0;
  DWORD exStyle = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  WORD id = 0;
  NameOrOrdinal className;
  NameOrOrdinal title;
  // The creation bytes with their leading count, as the control's WM_CREATE receives them;
  // null when the count is 0.
  const void* creationData = nullptr;
};

class DialogTemplate {
 public:
  // False for a null template or one that is not DWORD-aligned.
  [[nodiscard]] bool Parse(const DLGTEMPLATE* source);

  DWORD style = 0;
  DWORD exStyle = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  NameOrOrdinal menu;
  NameOrOrdinal className;
  std::u16string title;
  WORD pointSize = 0;  // with DS_SETFONT
  std::u16string faceName;
  std::vector<DialogItemTemplate> items;
};

// The class name of a predefined control ordinal ("BUTTON" for 0x80, ...); empty for others.
[[nodiscard]] std::u16string PredefinedClassName(WORD ordinal);

}  // namespace nvdlg
