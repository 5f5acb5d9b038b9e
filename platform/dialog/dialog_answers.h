// Answers for a modal dialog that no person can see: the device's script of answers, else the
// dialog's default button, else Cancel (see dialog.h), each recorded in run/msgbox.log.
#pragma once

#include <string>

#include "platform/window/window.h"

namespace nvdlg {

class DialogAnswers {
 public:
  explicit DialogAnswers(HWND dialog) : dialog_(dialog) {}
  // One answer, given when the dialog's queue is empty; each call moves the dialog closer to
  // its end.
  void Next();
  // Records the dialog's end with its result and who gave it.
  void RecordEnd(INT_PTR result, const char* by);

 private:
  void Press(int id, const char* by);
  void End(INT_PTR result, const char* by);
  [[nodiscard]] bool ApplyScriptLine(const std::string& line);

  HWND dialog_;
  bool pressedDefault_ = false;
};

}  // namespace nvdlg
