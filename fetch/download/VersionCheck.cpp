// Fetching and reading the version page, and the questions that follow. Addresses on the page
// come from the network: only https addresses on the maker's own host are ever opened.
#include "fetch/download/VersionCheck.h"

#include <cstring>
#include <string>

#include "core/base/LanguageLibrary.h"
#include "core/log/DebugLog.h"
#include "core/options/OutsideServices.h"
#include "core/registry/Registry.h"
#include "core/signalling/ProgramLauncher.h"
#include "core/text/TextBasics.h"
#include "core/text/TextHelpers.h"
#include "core/time/Calendar.h"
#include "core/time/RegistryTimeStamp.h"
#include "nvtexts/TextNames.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"
#include "platform/window/msgbox.h"
#include "fetch/download/DownloadHandler.h"
#include "core/records/DownloadOptions.h"
#include "fetch/download/PageText.h"

namespace {

const LPCWSTR kStampValue = u"NVUpdateVersionCheckTimestamp";
const char16_t kDefaultPage[] = NV_DEFAULT_VERSION_CHECK_PAGE;
const LPCWSTR kCaption = u"Nimbova";
const int kDaysBetweenChecks = 7;

// The characters from first up to (not including) last, trimmed; empty when last lies before
// first (keys out of order, or too near the page's end).
SharedString Between(LPCWSTR first, LPCWSTR last) {
  if (!first || !last || last <= first) return SharedString();
  return SharedString(TrimmedBlanks(std::u16string_view(first, (size_t)(last - first))).c_str());
}

// The host of an http or https address, without user, port or path; empty when none.
SharedString HostOf(LPCWSTR address, bool* https) {
  SharedString host;
  if (!address) return host;
  LPCWSTR rest = nullptr;
  if (_wcsnicmp(address, u"https://", 8) == 0) {
    rest = address + 8;
    if (https) *https = true;
  } else if (_wcsnicmp(address, u"http://", 7) == 0) {
    rest = address + 7;
    if (https) *https = false;
  } else {
    return host;
  }
  const size_t length = wcscspn(rest, u"/?#:@\\");
  if (rest[length] == u'@') return host;  // credentials in an address are not the maker's
  host.Assign(rest, (int)length);
  return host;
}

bool Ask(LPCWSTR text) {
  return MessageBoxW(nullptr, text, kCaption, MB_TOPMOST | MB_YESNO) == IDYES;
}

void OpenIfMakers(const SharedString& address) {
  if (!IsMakerAddress(address)) {
    LogMessage(u"ShowVersionCheckResult - \"%s\" is not an https address of the maker - not opened",
               address.GetText());
    return;
  }
  OpenUrl(address);
}

}  // namespace

SharedString GetVersionCheckPage() {
  std::u16string page;
  if (!RegReadString(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"VersionCheckPage", &page) ||
      page.empty())
    page = kDefaultPage;
  return SharedString(page.c_str());
}

bool IsMakerAddress(LPCWSTR address) {
  bool https = false;
  const SharedString host = HostOf(address, &https);
  if (!https || host.IsEmpty()) return false;
  const SharedString page = GetVersionCheckPage();
  const SharedString maker = HostOf(page, nullptr);
  return !maker.IsEmpty() && _wcsicmp(host, maker) == 0;
}

bool ReadVersionPage(LPCWSTR page, int* major, int* minor, int* build, SharedString* forum,
                     SharedString* package) {
  if (!page || !major || !minor || !build) return false;
  // "%d.%d.%d" through the checked reader: a downloaded part beyond an int is no version, where
  // the scanner wrapped 1.4294967297.0 into 1.1.0.
  LONG parts[3] = {};
  LPCWSTR at = page;
  for (int i = 0; i < 3; ++i) {
    if (i > 0 && *at++ != u'.') return false;
    const size_t used = ScanLong(at, &parts[i]);
    if (used == 0) return false;
    at += used;
  }
  *major = parts[0];
  *minor = parts[1];
  *build = parts[2];
  LPCWSTR forumKey = wcsstr(page, u"FORUM=");
  LPCWSTR wm5Key = wcsstr(page, u"WM5CAB=");
  if (forum) *forum = forumKey && wm5Key ? Between(forumKey + 6, wm5Key - 1) : SharedString();
  LPCWSTR packageKey = wcsstr(page, u"WM2003CAB=");
  if (package)
    *package = packageKey ? Between(packageKey + 10, page + wcslen(page) - 2) : SharedString();
  return true;
}

bool CheckWebsiteForUpdates(bool automatic, int* major, int* minor, int* build, SharedString* forum,
                            SharedString* package, const Deadline& runDeadline) {
  SYSTEMTIME now;
  GetSystemTime(&now);
  if (automatic) {
    SYSTEMTIME stamp = {};
    if (RegReadUserTimeStamp(nullptr, NV_REGISTRY_KEY, kStampValue, &stamp) &&
        DiffDays(&now, &stamp) < kDaysBetweenChecks)
      return false;
  }
  if (!major || !minor || !build) return false;
  CDownloadHandler handler;
  WCHAR* data = nullptr;
  DWORD length = 0;
  DWORD status = 0;
  int elapsed = 0;
  CDownloadOptions& options = DownloadOptions();
  const SharedString page = GetVersionCheckPage();
  CDownloadPageRequest request(runDeadline);
  request.url = page;
  request.accessType = (int)options.GetAccessType();
  request.proxy = options.GetProxy();
  request.proxyUser = options.GetProxyUserName();
  request.proxyPassword = options.GetProxyPassword();
  request.timeoutMs = options.GetAdaptiveTimeout(0);
  request.data = &data;
  request.length = &length;
  request.status = &status;
  request.elapsedMs = &elapsed;
  const bool fetched = handler.DownloadPage(request) && status == 200 && data && length > 0;
  bool result = false;
  if (fetched) {
    options.RecordDownloadResult((DWORD)elapsed, length);
    LogMessage(u"CheckWebsiteForUpdates - preparing to decode download of %ld", (LONG)length);
    result = ReadVersionPage(data, major, minor, build, forum, package);
  }
  // Only a page that names a version counts as a check: any other page (a server's home page for
  // a setting that names no page) is told like a failed fetch, and the next automatic check is
  // not put off for a week by it.
  if (result) {
    if (!RegWriteUserTimeStamp(nullptr, NV_REGISTRY_KEY, kStampValue, now))
      LogMessage(u"CheckWebsiteForUpdates - time stamp not saved");
  } else {
    if (fetched) LogMessage(u"CheckWebsiteForUpdates - the page names no version");
    // A page that came is no fault of the connection: the person is told what it lacked.
    if (!automatic && fetched)
      MessageBoxW(nullptr, LoadLanguageString(kTextVersionPageNamesNoVersion, u""), kCaption,
                  MB_OK);
    else if (!automatic)
      MessageBoxW(nullptr, LoadLanguageString(kTextVersionCheckFailed, u""), kCaption, MB_OK);
  }
  delete[] data;
  return result;
}

void ShowVersionCheckResult(bool automatic, const Deadline& runDeadline) {
  int major = 0, minor = 0, build = 0;
  SharedString forum;
  SharedString package;
  if (!CheckWebsiteForUpdates(automatic, &major, &minor, &build, &forum, &package, runDeadline))
    return;
  if (major * 10000 + minor * 100 + build < NV_NEWER_VERSION_NUMBER) {
    if (!automatic) MessageBoxW(nullptr, LoadLanguageString(kTextHaveLatestVersion, u""), kCaption, MB_TOPMOST);
    return;
  }
  const SharedString newer = LoadLanguageString(kTextNewerVersion, u"");
  bool askedPackage = false;
  if (!package.IsEmpty()) {
    askedPackage = true;
    SharedString question;
    question.Format(u"%s\n%s", newer.GetText(), LoadLanguageString(kTextDownloadPackageQuestion, u"").GetText());
    if (Ask(question)) {
      OpenIfMakers(package);
      return;
    }
  }
  if (automatic || forum.IsEmpty()) return;
  SharedString question;
  if (askedPackage)
    question = LoadLanguageString(kTextOpenForumQuestion, u"");
  else
    question.Format(u"%s\n%s", newer.GetText(), LoadLanguageString(kTextOpenForumQuestion, u"").GetText());
  if (Ask(question)) OpenIfMakers(forum);
}
