/*
 * Holds named events that other programs can detect. A CNamedEventMarker owns one handle, while
 * the network event is a single process-wide handle, kept in an atomic so that threads can create
 * and close it without a lock.
 */
#include "core/signalling/NamedEventMarker.h"

#include <atomic>

#include "core/signalling/Verify.h"
#include "core/text/TextHelpers.h"
#include "platform/kernel/kernel.h"
#include "platform/text/wtext.h"

namespace {
std::atomic<HANDLE> g_networkNotifyEvent{nullptr};
}  // namespace

CNamedEventMarker::CNamedEventMarker(LPCWSTR name, bool create)
    : m_event(nullptr), m_existed(false) {
  if (create) Create(name);
}

CNamedEventMarker::~CNamedEventMarker() { Close(); }

bool CNamedEventMarker::Create(LPCWSTR name) {
  if (m_event || !name) return m_existed;
  m_name = CopyText(name);
  SetLastError(ERROR_SUCCESS);
  m_event = CreateEventW(nullptr, TRUE, TRUE, m_name.get());
  DWORD error = GetLastError();
  // An existing event still yields a valid handle, so the marker then holds the name as well until
  // Close.
  m_existed = !m_event || error == ERROR_ALREADY_EXISTS || error == ERROR_ACCESS_DENIED;
  return m_existed;
}

void CNamedEventMarker::Close() {
  if (m_event) CloseHandle(m_event);
  m_event = nullptr;
}

bool IsMarkerHeld(LPCWSTR name) {
  NV_VERIFY(name != nullptr);
  if (!name) return false;
  HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, name);
  if (!event) return false;
  CloseHandle(event);
  return true;
}

void CreateNetworkNotifyEvent() {
  if (g_networkNotifyEvent.load()) return;
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, NV_NETWORK_NOTIFY_EVENT_NAME);
  HANDLE expected = nullptr;
  // If two threads create at once, the loser finds the slot filled and closes its own extra
  // handle.
  if (event && !g_networkNotifyEvent.compare_exchange_strong(expected, event)) CloseHandle(event);
}

void CloseNetworkNotifyEvent() {
  // The exchange hands the handle to one caller only, so it is closed once.
  HANDLE event = g_networkNotifyEvent.exchange(nullptr);
  if (event) CloseHandle(event);
}

HANDLE GetNetworkNotifyEvent() { return g_networkNotifyEvent.load(); }
