// The device's script of answers for message boxes and dialogs shown while no user is at the
// screen, and the record of what was answered. Both live in the device's run/ folder and are
// shared by every program of the device, so a test can script a whole run of several programs.
//
// run/msgbox-script holds one answer per line; blank lines are skipped. A line is for a message
// box (IDOK, yes, 6, ...) unless it begins with the word "dialog":
//   dialog end N      the next dialog ends with the result N (a number, or IDOK, IDCANCEL, ...)
//   dialog press ID   the next dialog gets the command of its control ID, as a tap on it would
// A message box takes the first line that is not a dialog line and a dialog the first dialog
// line; each line is taken once, under a lock, so two programs never take the same line. Older
// scripts hold no dialog lines and keep their meaning.
//
// run/msgbox.log gets one line per box shown and per dialog answer given (see msgbox.h).
#pragma once

#include <optional>
#include <string>

namespace nvdlg {

enum class ScriptLineKind { MessageBox, Dialog };

class AnswerScript {
 public:
  // The first line of the kind, removed from the script; nothing when there is no script or no
  // line of that kind. Dialog lines come back without their leading word.
  [[nodiscard]] static std::optional<std::string> Take(ScriptLineKind kind);
};

class AnswerLog {
 public:
  // Appends one line (a line end is added) to run/msgbox.log.
  static void Append(const std::string& line);
  // A text between double quotes in a log line: \\, \", \n, \r and \t escaped.
  [[nodiscard]] static std::string Quote(const std::u16string& text);
};

// "IDYES", "yes" or "6": the id of a button; 0 when the text names none.
[[nodiscard]] int ParseButtonName(const std::string& text);
// "IDOK" for 1 and so on; the number as text for an id without a name.
[[nodiscard]] std::string ButtonName(int id);

}  // namespace nvdlg
