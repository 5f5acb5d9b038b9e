#include "core/notifications/NotificationOptions.h"

#include "core/registry/Registry.h"

DWORD LoadNotificationOptions(CSettingsFile* source) {
  DWORD options = 0;
  if (ReadSettingDword(source, NV_NOTIFICATIONS_KEY, u"Options", &options)) return options;
  // The default holds for this run either way; stored, the other programs read the same one.
  (void)SaveNotificationOptions(nullptr, NV_NOTIFICATION_OPTIONS_DEFAULT);
  return NV_NOTIFICATION_OPTIONS_DEFAULT;
}

bool SaveNotificationOptions(CSettingsFile* file, DWORD options) {
  return WriteSettingDword(file, NV_NOTIFICATIONS_KEY, u"Options", options);
}
