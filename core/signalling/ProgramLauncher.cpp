/*
 * Starts programs by path and hands addresses to the shell, without waiting for what it started. A
 * checked start of a missing file runs the stored hook, then shows a message box, and ends there.
 * The hook must be stored before such a start, or the message appears without it.
 */
#include "core/signalling/ProgramLauncher.h"

#include <atomic>
#include <string>

#include "core/base/FileHelpers.h"
#include "core/base/LanguageLibrary.h"
#include "core/base/LogSink.h"
#include "nvtexts/TextNames.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/shell/shellexecute.h"
#include "platform/window/msgbox.h"

namespace {

// Set once by the updater at start; read by whichever thread starts a program.
std::atomic<void (*)()>& BeforeMissingComponentHook() {
  // Being local to the function, the cell is constructed before its first use, whatever order
  // other statics start in.
  static std::atomic<void (*)()> hook{nullptr};
  return hook;
}

}  // namespace

void SetBeforeMissingComponentMessage(void (*before)()) {
  BeforeMissingComponentHook().store(before);
}

bool LaunchApplication(LPCWSTR path, LPCWSTR arguments, bool check) {
  if (!path) return false;
  if (check && !FileExists(path)) {
    LogMessage(u"LaunchApplication \"%s\" - file missing", path);
    if (void (*before)() = BeforeMissingComponentHook().load()) before();
    SharedString text = LoadLanguageString(
        kTextComponentMissing, u"Nimbova component missing.\nInstallation Error\nPlease re-install Nimbova");
    SharedString caption = LoadLanguageString(kTextErrorCaption, u"Nimbova Error");
    // Blocks the calling thread until the user closes the box.
    MessageBoxW(nullptr, text, caption, MB_OK | MB_ICONSTOP);
    return false;
  }

  // The child reads its command line back whole, so it gets a copy it may change.
  std::u16string commandLine(arguments ? arguments : u"");
  PROCESS_INFORMATION info = {};
  BOOL created = CreateProcessW(path, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                nullptr, nullptr, &info);
  // Logged before the result is tested, so failed starts appear too.
  LogMessage(u"LaunchApplication: %s %s", path, arguments ? arguments : u"");
  if (!created) return false;
  // Closing both handles does not end the child; keeping them would leak two per start.
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return true;
}

bool OpenUrl(LPCWSTR address) {
  if (!address || !*address) return false;
  SHELLEXECUTEINFOW info = {};
  info.cbSize = sizeof info;
  info.fMask = 0;
  info.lpVerb = u"open";
  info.lpFile = address;
  info.nShow = 1;  // SW_SHOWNORMAL
  return ShellExecuteExW(&info) != FALSE;
}
