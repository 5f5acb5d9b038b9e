// nvdevice: manages one device (NIMBOVA_DEVICE, or the user's default device): makes it, reads
// and writes its registry, installs the built suite into it, runs its programs and tells where
// its files lie on this host. This file only picks the command; each lives in a file of its own.

#include <cctype>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "platform/device/device.h"
#include "platform/kernel/process_init.h"
#include "platform/window/input.h"
#include "tools/nvdevice/commands.h"
#include "tools/nvdevice/common.h"

namespace {

struct Command {
  const char* group;  // "reg" for the registry's sub-commands, else empty
  const char* name;
  int (*run)(int argc, char** argv);
  // Only these may make a device; every other command would leave a half-made one behind
  // where a device name was mistyped.
  bool makesDevice;
};

const Command kCommands[] = {
    {"", "init", nvdevice::Init, true},
    {"", "install", nvdevice::Install, true},
    {"", "uninstall", nvdevice::Uninstall, false},
    {"", "run", nvdevice::Run, false},
    {"", "path", nvdevice::Path, false},
    {"", "screenshot", nvdevice::Screenshot, false},
    {"", "tap", nvdevice::Tap, false},
    {"", "drag", nvdevice::Drag, false},
    {"", "key", nvdevice::Key, false},
    {"", "log", nvdevice::Log, false},
    {"", "status", nvdevice::Status, false},
    {"", "notifyd", nvdevice::Notifyd, false},
    {"reg", "get", nvdevice::RegGet, false},
    {"reg", "set", nvdevice::RegSet, false},
    {"reg", "del", nvdevice::RegDel, false},
    {"reg", "export", nvdevice::RegExport, false},
    {"reg", "import", nvdevice::RegImport, false},
};

const Command* Find(const char* group, const char* name) {
  for (const Command& c : kCommands) {
    if (std::strcmp(c.group, group) == 0 && std::strcmp(c.name, name) == 0) return &c;
  }
  return nullptr;
}

// Whether a registry command may have changed the device's screen settings (the key
// HKEY_LOCAL_MACHINE\Platform itself, or any key of an imported file).
bool MayChangeScreen(const Command& command, int argc, char** argv) {
  if (std::strcmp(command.group, "reg") != 0) return false;
  if (std::strcmp(command.name, "import") == 0) return true;
  if (std::strcmp(command.name, "set") != 0 && std::strcmp(command.name, "del") != 0) return false;
  if (argc < 1) return false;
  std::string key = argv[0];
  for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  while (!key.empty() && key.back() == '\\') key.pop_back();
  return key == "HKLM\\PLATFORM" || key == "HKEY_LOCAL_MACHINE\\PLATFORM";
}

int Unknown(const std::string& words) {
  nvdevice::Fail("unknown command " + words);
  return nvdevice::Usage();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return nvdevice::Usage();
  std::string cmd = argv[1];
  if (cmd == "-h" || cmd == "--help" || cmd == "help") {
    std::fputs(nvdevice::kUsage, stdout);
    return 0;
  }
  int first = 2;
  const Command* command = nullptr;
  if (cmd == "reg") {
    if (argc < 3) return nvdevice::Usage();
    command = Find("reg", argv[2]);
    if (!command) return Unknown("reg " + std::string(argv[2]));
    first = 3;
  } else {
    command = Find("", argv[1]);
    if (!command) return Unknown(cmd);
  }
  if (!command->makesDevice && !nvdevice::DeviceExists()) {
    return nvdevice::Fail("no device at " + nvdev::DeviceRoot() + "; run nvdevice init");
  }
  // nvdevice is no program of the device: it has no command-line text of its own to record.
  char* self[] = {argv[0], nullptr};
  nvk::InitProcess(1, self);
  // The commands report their errors themselves; this only keeps a missed one from ending the
  // tool without a word.
  try {
    int code = command->run(argc - first, argv + first);
    // Running programs hear of a new screen size, orientation or resolution as of a rotation.
    if (code == 0 && MayChangeScreen(*command, argc - first, argv + first)) {
      nvwin::AnnounceScreenSettings();
    }
    return code;
  } catch (const std::exception& e) {
    return nvdevice::Fail(e.what());
  }
}
