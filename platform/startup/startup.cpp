// The layer's start-up, on its top floor: the one place that knows every floor. A lower floor
// leaves some of its work to a floor above through a hook (the windows area's standard control
// classes, CreateFile's serial ports, the framebuffer's watcher); this fills them all before the
// program's first call, then starts the kernel's part.
#include <cstdlib>

#include "platform/controls/standard_controls.h"
#include "platform/display/display.h"
#include "platform/draw/screen_frames.h"
#include "platform/files/handles/device_opener.h"
#include "platform/kernel/process_init.h"
#include "platform/serial/serial_port.h"
#include "platform/window/device_screen.h"
#include "platform/window/standard_classes.h"

namespace nvk {

void InitProcess(int argc, char** argv) {
  nvwin::SetStandardClassRegistration(nvctl::RegisterStandardControls);
  nvfs::SetDeviceOpener(nvser::PortOpener());
  nvgdi::SetScreenMirror(nvwin::PublishScreenPixels);
  nvgdi::SetScreenWatcher(nvdisplay::ScreenChanged);
  std::atexit(nvwin::WithdrawFromScreen);
  StartKernelProcess(argc, argv);
}

}  // namespace nvk
