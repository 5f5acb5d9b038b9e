// nvdevice screenshot: the device screen, or a running program's own screen (which it is asked
// for), as a PNG file.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/device/device.h"
#include "platform/window/device_screen.h"
#include "tools/nvdevice/commands.h"
#include "tools/nvdevice/common.h"
#include "tools/nvdevice/program_windows.h"

namespace nvdevice {

// The program answers in its message loop: it writes run/screenshot-<id>.png and sets the named
// event "NvDevice Screenshot <id>" (the layer's default window procedure does this).
int Screenshot(int argc, char** argv) {
  namespace fs = std::filesystem;
  if (argc == 1) {
    // The whole device screen, composed from what every program shows.
    if (!nvwin::WriteDeviceScreenPng(argv[0])) return Fail(std::string("cannot write ") + argv[0]);
    return 0;
  }
  if (argc != 2) return Usage();
  std::string program = argv[0];
  std::vector<HWND> targets;
  std::string error;
  if (!FindProgramWindows(program, &targets, &error)) return Fail(error);
  const uint32_t id = AskProgram(targets, u"NvDevice Screenshot", 0, kAnswerGuardMs, &error).id;
  if (!id) return Fail(program + ": " + error + " (screenshot request)");
  fs::path shot = fs::path(nvdev::RunDir()) / ("screenshot-" + std::to_string(id) + ".png");
  std::error_code ec;
  if (!fs::exists(shot, ec)) return Fail(program + " could not write its screen");
  fs::copy_file(shot, argv[1], fs::copy_options::overwrite_existing, ec);
  fs::remove(shot);
  if (ec) return Fail(std::string("cannot write ") + argv[1] + ": " + ec.message());
  return 0;
}

}  // namespace nvdevice
