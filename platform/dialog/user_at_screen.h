// Whether a person can answer message boxes and dialogs on this device.
//
// A device has a user at the screen when the program shows its screen in a window of the host
// (NIMBOVA_DISPLAY=sdl) or when the device setting HKEY_LOCAL_MACHINE "Platform" "UserAtScreen"
// (a DWORD) is 1: then message boxes and modal dialogs wait for taps and keys (tests that drive
// a program with injected input set the setting). Otherwise, the default (a headless device,
// the setting missing or 0), they are answered at once by the device's script of answers or
// their default button, and nothing waits for a person who is not there.
#pragma once

namespace nvdlg {

// Read on every call, so a change made with nvdevice is seen by the next box.
[[nodiscard]] bool UserAtScreen();

}  // namespace nvdlg
