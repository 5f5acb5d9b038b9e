// nvdevice key: keys of the keypad pressed and released in a running program, one after another,
// each once the program is idle again after the one before. Several keys in one call spare a
// script (and a test) a start of the tool per key, which on a busy machine takes longer than the
// key itself.
#include <cctype>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "tools/nvdevice/commands.h"
#include "tools/nvdevice/common.h"
#include "tools/nvdevice/input_request.h"
#include "tools/nvdevice/screen_target.h"

namespace nvdevice {
namespace {

struct KeyName {
  const char* name;
  int code;
};

// The handheld's virtual-key codes of the keys people name.
const KeyName kKeys[] = {
    {"UP", 0x26},     {"DOWN", 0x28},   {"LEFT", 0x25},  {"RIGHT", 0x27},  {"RETURN", 0x0D},
    {"ENTER", 0x0D},  {"ESCAPE", 0x1B}, {"BACK", 0x08},  {"TAB", 0x09},    {"SPACE", 0x20},
    {"F1", 0x70},     {"F2", 0x71},     {"F3", 0x72},    {"F4", 0x73},     {"HOME", 0x24},
    {"END", 0x23},    {"PRIOR", 0x21},  {"NEXT", 0x22},  {"DELETE", 0x2E}, {"SOFT1", 0x70},
    {"SOFT2", 0x71},
};

constexpr int kShift = 0x10;

// The key of a name or a number (decimal or 0x...) from 1 to 255; 0 when it is neither. A single
// letter or digit is not looked up here: it is a character (see Steps).
int KeyCode(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const KeyName& k : kKeys) {
    if (text == k.name) return k.code;
  }
  if (text.empty()) return 0;
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 0);
  if (*end || v < 1 || v > 255) return 0;
  return static_cast<int>(v);
}

// The key presses that type KEY: a single letter or digit is that character (its key, with
// shift held for a capital letter), anything else a named or numbered key pressed once. Empty
// when KEY is none of these.
std::vector<std::pair<InputStep, POINT>> Steps(const std::string& text) {
  std::vector<std::pair<InputStep, POINT>> steps;
  auto press = [&steps](int code, bool down) {
    steps.push_back({down ? InputStep::KeyDown : InputStep::KeyUp, POINT{0, code}});
  };
  if (text.size() == 1 && std::isalnum(static_cast<unsigned char>(text[0]))) {
    const unsigned char c = static_cast<unsigned char>(text[0]);
    const int code = std::toupper(c);
    const bool capital = std::isupper(c);
    if (capital) press(kShift, true);
    press(code, true);
    press(code, false);
    if (capital) press(kShift, false);
    return steps;
  }
  const int code = KeyCode(text);
  if (!code) return steps;
  press(code, true);
  press(code, false);
  return steps;
}

}  // namespace

int Key(int argc, char** argv) {
  // One argument: a key to the program in front; more: the program, then its keys in order.
  if (argc < 1) return Usage();
  const bool named = argc >= 2;
  std::vector<std::pair<InputStep, POINT>> steps;
  for (int i = named ? 1 : 0; i < argc; ++i) {
    auto key = Steps(argv[i]);
    if (key.empty()) return Fail(std::string("unknown key ") + argv[i]);
    steps.insert(steps.end(), key.begin(), key.end());
  }
  std::string program = named ? argv[0] : std::string();
  std::string error;
  if (!named && !ProgramInFront(&program, &error)) return Fail(error);
  return DriveProgram(program, steps);
}

}  // namespace nvdevice
