// The connection test's passes, its report and its questions.
#include "updater/engine/download/ConnectionTest.h"

#include <string>

#include "core/base/LanguageLibrary.h"
#include "core/log/DebugLog.h"
#include "core/options/OutsideServices.h"
#include "core/registry/Registry.h"
#include "core/signalling/ProgramLauncher.h"
#include "core/text/SharedString.h"
#include "core/update/DownloadCounters.h"
#include "nvtexts/TextNames.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"
#include "platform/window/msgbox.h"
#include "fetch/download/ConnectionManager.h"
#include "fetch/download/RunDeadline.h"
#include "core/records/DownloadOptions.h"

namespace {

// Runs up to two passes of a connection check and reports each in a message box. After the check,
// SettingsLines and FailureText turn the download options and the blocked and authentication flags
// into the report. The answers steer the rest: a failed first pass may lead to a second one with
// other proxies, and a failure that remains leads to the offer to open a browser page.
const LPCWSTR kCaption = u"Nimbova";
const char16_t kDefaultBrowserPage[] = NV_DEFAULT_CONNECTION_TEST_PAGE;
// A password is shown as this mask whatever its length, which is itself a hint.
const LPCWSTR kPasswordMask = u"********";

// A missing or empty registry value gives the built-in page, so the browser is not opened without
// one.
SharedString BrowserPage() {
  std::u16string page;
  if (!RegReadString(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"ConnectionTestPage", &page) ||
      page.empty())
    page = kDefaultBrowserPage;
  return SharedString(page.c_str());
}

// The settings part of the report: proxy, user name and the masked password.
SharedString SettingsLines(const CDownloadOptions& options) {
  SharedString lines;
  const SharedString proxyLabel = LoadLanguageString(kTextProxyLine, u"");
  const SharedString noProxy = LoadLanguageString(kTextNoProxy, u"");
  LPCWSTR proxy = options.GetProxy();
  if (proxy && *proxy)
    lines.Format(u"%s \"%s\"\n", proxyLabel.GetText(), proxy);
  else
    lines.Format(u"%s\n", noProxy.GetText());
  LPCWSTR user = options.GetProxyUserName();
  if (user && *user) {
    SharedString line;
    line.Format(u"%s \"%s\"\n", LoadLanguageString(kTextUserName, u"").GetText(), user);
    lines.AppendString(line);
  }
  LPCWSTR password = options.GetProxyPassword();
  if (password && *password) {
    SharedString line;
    line.Format(u"%s \"%s\"\n", LoadLanguageString(kTextPassword, u"").GetText(), kPasswordMask);
    lines.AppendString(line);
  }
  return lines;
}

// A failure that is neither a block nor an authentication demand is told as an unreachable
// internet. Otherwise the proxy settings choose the text: no proxy, a proxy with a user name, or a
// proxy without one.
SharedString FailureText(const CDownloadOptions& options, bool blockedOrAuthentication) {
  if (!blockedOrAuthentication) return LoadLanguageString(kTextInternetUnreachable, u"");
  LPCWSTR proxy = options.GetProxy();
  LPCWSTR user = options.GetProxyUserName();
  if (!proxy || !*proxy) return LoadLanguageString(kTextBlockedNeedsProxy, u"");
  if (user && *user) return LoadLanguageString(kTextBlockedProxyCredentials, u"");
  return LoadLanguageString(kTextBlockedProxyLogin, u"");
}

}  // namespace

void DoTestCommsConnection(HWND owner) {
  LogMessage(u"DoTestCommsConnection starting");
  if (MessageBoxW(owner, LoadLanguageString(kTextTestConnectionQuestion, u""), kCaption,
                  MB_TOPMOST | MB_ICONQUESTION | MB_YESNO) != IDYES)
    return;
  ResetLatestDownloadCounters();
  CDownloadOptions& options = DownloadOptions();
  for (int pass = 0; pass < 2; ++pass) {
    // Each pass is a run of its own: the second starts when the person asked for it.
    const CRunDeadline run = CRunDeadline::Start(options.m_DownloadTimeout);
    const Deadline& setUp = run.ConnectionSetUp();
    // EstablishConnection runs only when TryDifferentProxies returns false; the first pass skips
    // both and tests the connection as it stands.
    if (pass > 0 && !g_ConnectionManager.TryDifferentProxies(false, false, setUp))
      g_ConnectionManager.EstablishConnection(true, setUp);
    BYTE blocked = 0;
    BYTE authentication = 0;
    const bool works = g_ConnectionManager.CheckExistingConnection(
        true, (int)options.m_DownloadTimeout, nullptr, &blocked, &authentication, setUp);
    // Read after the check, so the report shows the settings as they stand at the end of the pass.
    const SharedString settings = SettingsLines(options);
    SharedString result =
        works ? LoadLanguageString(kTextConnectionWorks, u"") : FailureText(options, blocked || authentication);
    // The question needs pass 0, so the loop cannot ask for a third pass. A blocked or
    // authentication failure gets the advice from FailureText instead.
    const bool askOtherProxies = !works && !blocked && !authentication && pass == 0 &&
                                 options.m_AutomaticProxySelection != 0;
    UINT type = MB_TOPMOST | (works ? MB_ICONINFORMATION : MB_ICONWARNING);
    SharedString report;
    if (askOtherProxies) {
      report.Format(u"%s%s\n%s", settings.GetText(), result.GetText(),
                    LoadLanguageString(kTextTryOtherProxySettings, u"").GetText());
      type |= MB_YESNO;
    } else {
      report.Format(u"%s\n%s", settings.GetText(), result.GetText());
    }
    LogMessage(u"%s", report.GetText());
    const int answer = MessageBoxW(owner, report, kCaption, type);
    // Yes leads to the second pass. After No, or after a failure without that question, the
    // browser is offered; a working connection ends the test with no further question.
    if (askOtherProxies && answer == IDYES) continue;
    if (!works && MessageBoxW(owner, LoadLanguageString(kTextOpenBrowserQuestion, u""), kCaption,
                              MB_TOPMOST | MB_ICONQUESTION | MB_YESNO) == IDYES)
      OpenUrl(BrowserPage());
    return;
  }
}
