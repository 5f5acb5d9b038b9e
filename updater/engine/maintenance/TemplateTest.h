// "/templatetest": the settings program lets a user try a template script for a location code
// before using it; the updater runs the script once and sends every trace and error line back
// to the settings program's window as WM_COPYDATA (dwData 1324), storing no weather.
#pragma once

#include <string>

#include "core/signalling/UpdaterProtocol.h"
#include "platform/base/types.h"
// How long one line may wait for the settings program: a program that closed or hangs cannot
// hold the updater.
#define NV_TEMPLATE_TEST_SEND_TIMEOUT_MS 5000

// The parts of the command line: "/templatetest "<template file>" "<location code>" <window>".
struct CTemplateTestRequest {
  bool hasTemplate = false;
  bool hasCode = false;
  bool hasWindow = false;
  std::u16string templateFile;
  std::u16string locationCode;
  HWND window = nullptr;
};

[[nodiscard]] CTemplateTestRequest ParseTemplateTestCommand(LPCWSTR commandLine);

// Runs the test; true when the template ran and handed over data.
bool TestTemplate(LPCWSTR commandLine);

// Sends one line to the window (with the time-out above); false when it did not arrive.
bool TemplateTestLine(HWND window, LPCWSTR text);
