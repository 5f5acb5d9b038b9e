/*
 * Keeps one process-wide copy of the option flags, holding the default until the first load.
 */
#include "fetch/notify/NotificationOptions.h"


namespace {

DWORD g_notificationOptions = NV_NOTIFICATION_OPTIONS_DEFAULT;

}  // namespace

DWORD GetNotificationOptions() { return g_notificationOptions; }

void LoadCommandNotificationOptions() { g_notificationOptions = LoadNotificationOptions(nullptr); }
