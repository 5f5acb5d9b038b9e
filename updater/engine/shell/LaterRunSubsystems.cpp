// The subsystem the download run calls that this build does not have yet: map images. It says
// so in the log and gives the answer that leaves everything as it was.
#include "core/log/DebugLog.h"
#include "updater/engine/shell/LaterSubsystems.h"

namespace {

void NotAvailable(LPCWSTR name) { LogMessage(u"%s - not available", name); }

}  // namespace

bool UpdateMapImage(CMapImage*, const SYSTEMTIME&, bool) {
  NotAvailable(u"UpdateMapImage");
  return false;
}
