// Starting the suite's other programs and opening web addresses: every program does both (the
// updater starts itself again, the console starts the updater, the satellite-pass page opens in
// the browser), and a missing program file is reported to the user the same way everywhere.
#pragma once

#include "platform/base/types.h"

// Starts the program with the arguments and does not wait for it. With check, a program file
// that does not exist is reported to the user ("Nimbova component missing") and nothing is
// started. True when the process was created.
bool LaunchApplication(LPCWSTR path, LPCWSTR arguments, bool check);
// The updater's variant: before the missing-component message it brings the device to full
// power, so that the message can be seen. Null (the default) in the other programs.
void SetBeforeMissingComponentMessage(void (*before)());

// Opens a web address, or a file of the device, with the shell's handler.
bool OpenUrl(LPCWSTR address);
