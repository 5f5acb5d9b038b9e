/*
 * Clears entries of the device's notification database by the program they start. The handles are
 * all listed first, then each notification is read into its own buffer and matched by program
 * path, and the matches are cleared.
 */
#include "installer/StubNotifications.h"

#include <string>
#include <vector>

#include "platform/notify/notify.h"
#include "platform/text/wtext.h"

namespace nvsetup {

namespace {

bool IsStubStart(HANDLE notification) {
  DWORD needed = 0;
  // Without a buffer the call only reports the size needed, which stays 0 if nothing is reported.
  CeGetUserNotification(notification, 0, &needed, nullptr);
  if (needed < sizeof(CE_NOTIFICATION_INFO_HEADER)) return false;
  // 64-bit elements keep the header's pointers aligned; rounding up, 50 bytes take 7 elements.
  std::vector<uint64_t> storage((needed + 7) / 8);
  auto* header = reinterpret_cast<CE_NOTIFICATION_INFO_HEADER*>(storage.data());
  if (!CeGetUserNotification(notification, needed, &needed, reinterpret_cast<LPBYTE>(storage.data()))) return false;
  if (!header->pcent || !header->pcent->lpszApplication) return false;
  std::u16string application(header->pcent->lpszApplication);
  for (char16_t& c : application) c = static_cast<char16_t>(towlower(c));
  return application.find(u"nvcmstub.exe") != std::u16string::npos ||
         application.find(u"nimbova event notify network") != std::u16string::npos;
}

}  // namespace

void RemoveStubNotifications() {
  DWORD count = 0;
  CeGetUserNotificationHandles(nullptr, 0, &count);
  if (count == 0) return;
  std::vector<HANDLE> handles(count);
  if (!CeGetUserNotificationHandles(handles.data(), count, &count)) return;
  handles.resize(count);
  for (HANDLE notification : handles) {
    if (IsStubStart(notification)) CeClearUserNotification(notification);
  }
}

}  // namespace nvsetup
