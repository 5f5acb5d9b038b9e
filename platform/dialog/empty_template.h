// A dialog template with no controls, no menu, class or title: the suite's full-screen dialogs
// make their controls themselves in WM_INITDIALOG and need only a window to start from. Inline,
// so that a library which takes its platform calls from the program that loads it can use it.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/dialog/dialog.h"

namespace nvdlg {

// The template's words, aligned as DialogBoxIndirectParamW reads them.
inline std::vector<uint32_t> EmptyDialogTemplate(DWORD style) {
  DLGTEMPLATE head = {};
  head.style = style;
  const WORD names[3] = {0, 0, 0};  // menu, class, title
  std::vector<uint8_t> bytes(sizeof head + sizeof names);
  std::memcpy(bytes.data(), &head, sizeof head);
  std::memcpy(bytes.data() + sizeof head, names, sizeof names);
  std::vector<uint32_t> aligned((bytes.size() + 3) / 4, 0);
  std::memcpy(aligned.data(), bytes.data(), bytes.size());
  return aligned;
}

}  // namespace nvdlg
