#include "settings/globals/ShutdownBroadcast.h"

#include "core/signalling/Signalling.h"
#include "platform/kernel/kernel.h"
#include "platform/window/window.h"

void BroadcastShutdownNow() {
  RegisterWindowMessages();
  const UINT message = m_NV_Msg_ShutdownNow.load();
  if (message != 0) PostMessageW(HWND_BROADCAST, message, 0, 0);
  Sleep(0);
}
