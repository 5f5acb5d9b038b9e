// Reading the device position through the GPS receiver, with the user's say on waiting longer.
#include "fetch/locations/GpsPosition.h"

#include <string>

#include "core/base/LanguageLibrary.h"
#include "core/log/DebugLog.h"
#include "core/options/GPSOptions.h"
#include "core/options/NVUpdateOptions.h"
#include "platform/kernel/deadline.h"
#include "fetch/abort/UpdaterAbort.h"
#include "fetch/gps/GPSPort.h"
#include "platform/dialog/user_at_screen.h"
#include "platform/kernel/kernel.h"
#include "platform/window/msgbox.h"

namespace {

enum class Waiting { KeepTrying, GiveUp };

// Past the limit: in interactive use the user decides; without a question text, or not
// interactive, the search gives up.
Waiting AskAfterLimit(bool interactive, LPCWSTR port) {
  WCHAR text[1024];
  if (!interactive || !LoadLocalizedString(IDS_GPS_KEEP_WAITING, text, 1024)) {
    LogMessage(u"GetCurrentPosition - too long - giving up");
    return Waiting::GiveUp;
  }
  LogMessage(u"GetCurrentPosition - too long - asking user whether to continue");
  // Without a user at the screen the box takes its default button at once; were that Yes, a
  // receiver without a fix would be asked about again and again and the search would never end.
  const bool userAtScreen = nvdlg::UserAtScreen();
  const UINT defaultButton = userAtScreen ? MB_DEFBUTTON1 : MB_DEFBUTTON2;
  if (MessageBoxW(nullptr, text, u"Nimbova", MB_YESNO | defaultButton) == IDYES) {
    LogMessage(u"GetCurrentPosition - too long - user says keep trying");
    return Waiting::KeepTrying;
  }
  LogMessage(userAtScreen ? u"GetCurrentPosition - too long - user says giving up"
                          : u"GetCurrentPosition - too long - no user at the screen - giving up");
  LogMessage(u"GetCurrentPosition - was trying to use GPS device on port %s", port);
  return Waiting::GiveUp;
}

}  // namespace

bool IsGpsInUse() { return (GPSOptions().m_GPSOptions & GPS_OPTION_IN_USE) != 0; }

HRESULT GetCurrentPosition(double* latitude, double* longitude, double* altitude,
                           SYSTEMTIME* fixTime, DWORD timeLimitMs, bool interactive,
                           bool automatic) {
  CGPSPort port;
  std::u16string portName =
      GPSOptions().m_GPSCommsPort.IsEmpty() ? u"" : GPSOptions().m_GPSCommsPort.GetText();
  if (portName.find(u'?') != std::u16string::npos) {
    std::u16string found;
    if (FindGPSPort(&port, &found, &g_bAbortDownload)) {
      // The port the search found is this search's own change: kept for the next search.
      GPSOptions().SetCommsPort(found.c_str());
      if (!GPSOptions().StorePort()) LogMessage(u"GetCurrentPosition - GPS port not saved");
      portName = found;
    }
  }
  if (portName.empty() || !port.Open(portName.c_str())) return E_FAIL;

  double lat = 0.0, lon = 0.0, alt = 0.0;
  SYSTEMTIME fix{};
  HRESULT result = E_FAIL;
  const bool setClock = NVUpdateOptions().IsClockUpdateEnabled(automatic);
  // One deadline for every attempt and read of the search, until the user grants another: an
  // attempt cut short (a receiver that went away) leaves the next only what is left.
  Deadline deadline = Deadline::In(timeLimitMs);
  // An abort ends the search at once: no further attempt and no question.
  while (!IsDownloadAborted()) {
    if (GetPosition(&port, portName.c_str(), &lat, &lon, &alt, &fix, setClock, deadline,
                    &g_bAbortDownload)) {
      LogMessage(u"GetCurrentPosition - obtained from GPS device on port %s", portName.c_str());
      result = S_OK;
      break;
    }
    if (IsDownloadAborted()) break;
    if (!deadline.Passed()) continue;
    if (AskAfterLimit(interactive, portName.c_str()) == Waiting::GiveUp) break;
    deadline = Deadline::In(timeLimitMs);
  }
  port.Close();
  if (result != S_OK) return result;
  *latitude = lat;
  *longitude = lon;
  *altitude = alt;
  *fixTime = fix;
  // Only what the fix found: a port or option the person changed during the search stays.
  if (!GPSOptions().StorePosition(lat, lon, alt, fix))
    LogMessage(u"GetCurrentPosition - GPS position not saved");
  return result;
}
