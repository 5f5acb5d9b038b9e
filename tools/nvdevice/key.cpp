// nvdevice key: a key of the keypad pressed and released in a running program.
#include <cctype>
#include <cstdlib>
#include <string>

#include "tools/nvdevice/commands.h"
#include "tools/nvdevice/common.h"
#include "tools/nvdevice/input_request.h"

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

// A name, a single letter or digit, or a number (decimal or 0x...) from 1 to 255.
int KeyCode(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const KeyName& k : kKeys) {
    if (text == k.name) return k.code;
  }
  if (text.size() == 1 && std::isalpha(static_cast<unsigned char>(text[0]))) return text[0];
  if (text.empty()) return 0;
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 0);
  if (*end || v < 1 || v > 255) return 0;
  return static_cast<int>(v);
}

}  // namespace

int Key(int argc, char** argv) {
  if (argc != 2) return Usage();
  int code = KeyCode(argv[1]);
  if (!code) return Fail(std::string("unknown key ") + argv[1]);
  POINT key{0, code};
  return DriveProgram(argv[0], {{InputStep::KeyDown, key}, {InputStep::KeyUp, key}});
}

}  // namespace nvdevice
