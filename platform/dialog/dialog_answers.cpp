// The headless answers of modal dialogs, taken from the shared script of answers.
#include "platform/dialog/dialog_answers.h"

#include <cstdlib>
#include <string>

#include "platform/dialog/answer_script.h"
#include "platform/dialog/dialog.h"

namespace nvdlg {
namespace {

std::u16string Caption(HWND dialog) {
  char16_t buffer[512] = {};
  GetWindowTextW(dialog, buffer, 512);
  return buffer;
}

// A result or control id of a script line: a button name (IDOK ...) or a whole number.
bool ParseNumber(const std::string& text, long* value) {
  if (int id = ParseButtonName(text)) {
    *value = id;
    return true;
  }
  char* stop = nullptr;
  long v = strtol(text.c_str(), &stop, 10);
  if (stop == text.c_str() || *stop != 0) return false;
  *value = v;
  return true;
}

}  // namespace

void DialogAnswers::Next() {
  if (std::optional<std::string> line = AnswerScript::Take(ScriptLineKind::Dialog)) {
    // A line that says nothing a dialog can do is recorded and used up.
    if (!ApplyScriptLine(*line)) {
      AnswerLog::Append("dialog caption=" + AnswerLog::Quote(Caption(dialog_)) + " refused script=" + *line);
    }
    return;
  }
  if (!pressedDefault_) {
    pressedDefault_ = true;
    LRESULT def = SendMessageW(dialog_, DM_GETDEFID, 0, 0);
    Press(HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK, "default");
    return;
  }
  End(IDCANCEL, "default");
}

bool DialogAnswers::ApplyScriptLine(const std::string& line) {
  size_t blank = line.find_first_of(" \t");
  if (blank == std::string::npos) return false;
  std::string verb = line.substr(0, blank);
  for (char& c : verb) c = (char)((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
  std::string rest = line.substr(line.find_first_not_of(" \t", blank));
  long value = 0;
  if (!ParseNumber(rest, &value)) return false;
  if (verb == "end") {
    End((INT_PTR)value, "script");
    return true;
  }
  if (verb == "press" && value >= 0 && value <= 0xFFFF) {
    Press((int)value, "script");
    return true;
  }
  return false;
}

void DialogAnswers::Press(int id, const char* by) {
  AnswerLog::Append("dialog caption=" + AnswerLog::Quote(Caption(dialog_)) + " press=" + std::to_string(id) +
                    " by=" + by);
  // What a tap on the control would send its dialog.
  SendMessageW(dialog_, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(dialog_, id));
}

void DialogAnswers::End(INT_PTR result, const char* by) {
  RecordEnd(result, by);
  EndDialog(dialog_, result);
}

void DialogAnswers::RecordEnd(INT_PTR result, const char* by) {
  AnswerLog::Append("dialog caption=" + AnswerLog::Quote(Caption(dialog_)) + " end=" + std::to_string(result) +
                    " by=" + by);
}

}  // namespace nvdlg
