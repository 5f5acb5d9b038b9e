#include "updater/engine/notify/NotificationOptions.h"

#include "core/notifications/NotificationEvent.h"
#include "core/registry/Registry.h"
#include "platform/registry/registry.h"

namespace {

DWORD g_notificationOptions = NV_NOTIFICATION_OPTIONS_DEFAULT;

}  // namespace

DWORD GetNotificationOptions() { return g_notificationOptions; }

void LoadNotificationOptions() {
  DWORD options = 0;
  if (RegReadDword(HKEY_CURRENT_USER, NV_NOTIFICATIONS_KEY, u"Options", &options)) {
    g_notificationOptions = options;
    return;
  }
  g_notificationOptions = NV_NOTIFICATION_OPTIONS_DEFAULT;
  // The default holds for this run either way; stored, the other programs read the same one.
  (void)RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_NOTIFICATIONS_KEY, u"Options",
                               g_notificationOptions);
}
