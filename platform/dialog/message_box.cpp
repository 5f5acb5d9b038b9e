// Message boxes: answered by a person at the screen through a drawn box, or at once by the
// device's answer script or the default button; every box recorded.
#include "platform/window/msgbox.h"

#include <cstdio>
#include <string>
#include <vector>

#include "platform/dialog/answer_script.h"
#include "platform/dialog/message_box_window.h"
#include "platform/dialog/user_at_screen.h"

namespace {

using nvdlg::MessageBoxAnswer;

// The answer of a box nobody can see: a scripted button of the box, else its default.
MessageBoxAnswer AnswerHeadless(const nvdlg::MessageBoxButtons& buttons) {
  MessageBoxAnswer answer{buttons.ids[buttons.defaultIndex], "default"};
  std::optional<std::string> line = nvdlg::AnswerScript::Take(nvdlg::ScriptLineKind::MessageBox);
  if (!line) return answer;
  int scripted = nvdlg::ParseButtonName(*line);
  for (int id : buttons.ids) {
    if (id == scripted) return MessageBoxAnswer{scripted, "script"};
  }
  answer.by = "default script=" + *line;
  return answer;
}

void Record(const std::u16string& caption, const std::u16string& text, UINT type,
            const MessageBoxAnswer& answer) {
  char typeText[16];
  snprintf(typeText, sizeof typeText, "0x%08X", type);
  nvdlg::AnswerLog::Append("caption=" + nvdlg::AnswerLog::Quote(caption) +
                           " text=" + nvdlg::AnswerLog::Quote(text) + " type=" + typeText +
                           " answer=" + nvdlg::ButtonName(answer.id) + " by=" + answer.by);
}

}  // namespace

int MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType) {
  std::optional<nvdlg::MessageBoxButtons> buttons = nvdlg::MessageBoxButtons::ForType(uType);
  if (!buttons) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string text = lpText ? std::u16string(lpText) : std::u16string();
  std::u16string caption = lpCaption ? std::u16string(lpCaption) : std::u16string(u"Error");
  MessageBoxAnswer answer = nvdlg::UserAtScreen()
                                ? nvdlg::MessageBoxWindow::Run(hWnd, caption, text, uType, *buttons)
                                : AnswerHeadless(*buttons);
  Record(caption, text, uType, answer);
  return answer.id;
}
