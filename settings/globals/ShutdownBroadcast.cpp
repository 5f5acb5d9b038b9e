#include "settings/globals/ShutdownBroadcast.h"

#include "core/signalling/Signalling.h"
#include "platform/kernel/kernel.h"
#include "platform/window/window.h"

namespace {
// Broadcasts sent and not yet seen by the main window; the window thread alone counts them.
int g_OwnShutdownsPending = 0;
}  // namespace

void BroadcastShutdownNow() {
  RegisterWindowMessages();
  const UINT message = m_NV_Msg_ShutdownNow.load();
  if (message != 0 && PostMessageW(HWND_BROADCAST, message, 0, 0)) ++g_OwnShutdownsPending;
  Sleep(0);
}

bool TakeOwnShutdownBroadcast() {
  if (g_OwnShutdownsPending == 0) return false;
  --g_OwnShutdownsPending;
  return true;
}
