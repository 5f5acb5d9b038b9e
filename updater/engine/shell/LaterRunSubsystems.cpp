// The subsystems the download run calls that this build does not have yet: the automatic GPS
// location. Each says so in the log and gives the answer that leaves everything as it was.
#include "core/log/DebugLog.h"
#include "updater/engine/shell/LaterSubsystems.h"

namespace {

void NotAvailable(LPCWSTR name) { LogMessage(u"%s - not available", name); }

}  // namespace

void AddOrSelectAutomaticGpsLocation() { NotAvailable(u"AddOrSelectAutomaticGpsLocation"); }
