/*
 * Passes the address to OpenUrl and, when that fails, logs the address and names it in a message
 * box over the owner.
 */
#include "settings/pages/PageOpener.h"

#include "core/base/LanguageLibrary.h"
#include "core/log/DebugLog.h"
#include "core/signalling/ProgramLauncher.h"
#include "core/text/SharedString.h"
#include "nvtexts/TextNames.h"
#include "platform/window/msgbox.h"

bool OpenPageOrTell(HWND owner, LPCWSTR address) {
  // A null or empty address returns false with neither a log entry nor a message box.
  if (!address || !*address) return false;
  if (OpenUrl(address)) return true;
  LogMessage(u"OpenPageOrTell - \"%s\" could not be opened", address);
  SharedString text;
  text.Format(LoadLanguageString(kTextPageNotOpened,
                                 u"The page %s could not be opened: this device has no program that "
                                 u"opens web pages.")
                  .GetText(),
              address);
  MessageBoxW(owner, text.GetText(), u"Nimbova", MB_OK);
  return false;
}
