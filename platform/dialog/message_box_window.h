// The drawn, modal message box: a popup window of its own class ("NvMessageBox") that shows
// the box, takes taps and keys, and runs its own loop until it is answered (see msgbox.h for
// what the user can do).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dialog/message_box_layout.h"
#include "platform/dialog/message_box_painter.h"
#include "platform/window/msgbox.h"
#include "platform/window/window.h"

namespace nvdlg {

// The buttons of a box type, in the order they show.
struct MessageBoxButtons {
  std::vector<int> ids;
  size_t defaultIndex = 0;
  int escapeId = 0;  // the answer of Escape; 0 when Escape does nothing

  // Nothing for a type whose button set is unknown.
  [[nodiscard]] static std::optional<MessageBoxButtons> ForType(UINT type);
};

struct MessageBoxAnswer {
  int id = 0;
  std::string by;  // how it was answered, as the record of boxes writes it
};

// The screen rectangles of the buttons of a shown box, in their order; empty for a window that
// is no message box. For the input driver and tests, which tap them.
[[nodiscard]] std::vector<RECT> MessageBoxButtonRects(HWND box);

// The label of a button id ("OK", "Cancel", ...).
[[nodiscard]] std::u16string ButtonLabel(int id);

class MessageBoxWindow {
 public:
  // Shows the box over the owner (which is disabled meanwhile) and waits for the answer.
  [[nodiscard]] static MessageBoxAnswer Run(HWND owner, const std::u16string& caption, const std::u16string& text,
                                            UINT type, const MessageBoxButtons& buttons);
  ~MessageBoxWindow();
  MessageBoxWindow(const MessageBoxWindow&) = delete;
  MessageBoxWindow& operator=(const MessageBoxWindow&) = delete;

 private:
  MessageBoxWindow(const std::u16string& caption, const std::u16string& text, UINT type,
                   const MessageBoxButtons& buttons);
  [[nodiscard]] bool Create(HWND owner, UINT type);
  static LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  friend std::vector<RECT> MessageBoxButtonRects(HWND box);
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam);
  void Paint();
  void StylusDown(POINT p);
  void StylusMove(POINT p);
  void StylusUp(POINT p);
  void Key(UINT key);
  void MoveFocus(int step);
  void Answer(int id);
  [[nodiscard]] int ButtonAt(POINT p) const;

  HWND hwnd_ = nullptr;
  MessageBoxButtons buttons_;
  MessageBoxMetrics metrics_;
  MessageBoxLayout layout_;
  MessageBoxLook look_;
  HFONT textFont_ = nullptr;
  HFONT boldFont_ = nullptr;
  int held_ = -1;  // the button the stylus went down on
  std::optional<int> answer_;
};

}  // namespace nvdlg
