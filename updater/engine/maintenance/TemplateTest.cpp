// The settings program cannot run template scripts itself (the engine and the network belong to
// the updater), so it starts the updater for one test run and shows the lines it is sent.
#include "updater/engine/maintenance/TemplateTest.h"

#include <memory>

#include "core/log/DebugLog.h"
#include "core/records/DownloadOptions.h"
#include "core/text/TextHelpers.h"
#include "fetch/abort/UpdaterAbort.h"
#include "fetch/download/RunDeadline.h"
#include "fetch/download/TemplateFetcher.h"
#include "fetch/template/TemplateEngine.h"
#include "platform/text/wtext.h"
#include "platform/window/window.h"

namespace {

// The window of the test and whether it still takes lines: after one line timed out the
// others are not offered, so a gone program costs one time-out, not one per line.
struct TestContext {
  HWND window;
  bool reachable;
  // Why the run failed, when it did: set before the error is reported.
  const CTemplateEngine* engine;
};

void SendLine(TestContext* context, LPCWSTR text) {
  if (!context->reachable) return;
  if (!TemplateTestLine(context->window, text)) context->reachable = false;
}

void OnTrace(LPCWSTR text, void* context) {
  SendLine(static_cast<TestContext*>(context), text ? text : u"");
}

// The code and line, and the failure's own words: the error's text and line, or what ended the
// run (a memory bound, a file too large).
void OnError(int code, int line, void* context) {
  TestContext* test = static_cast<TestContext*>(context);
  if (code == TEMPLATE_ERR_NO_DATA) {
    SendLine(test, u"No data found");
    return;
  }
  const std::u16string& reason = test->engine->GetFailure().text;
  std::u16string text = code == TEMPLATE_ERR_RUN_FAILED
                            ? nvtext::Format(u"Error %d", code)
                            : nvtext::Format(u"Error %d at line %d", code, line);
  if (!reason.empty()) text += u": " + reason;
  SendLine(test, text.c_str());
}

// The test stores no weather.
void OnAddDay(const CAddDayRecord*, void*) {}

// The text between the next two quotes from *from; false when either is missing.
bool QuotedPart(const std::u16string& line, size_t* from, std::u16string* part) {
  const size_t open = line.find(u'"', *from);
  if (open == std::u16string::npos) return false;
  const size_t close = line.find(u'"', open + 1);
  if (close == std::u16string::npos) return false;
  part->assign(line, open + 1, close - open - 1);
  *from = close + 1;
  return true;
}

}  // namespace

CTemplateTestRequest ParseTemplateTestCommand(LPCWSTR commandLine) {
  CTemplateTestRequest request;
  if (!commandLine) return request;
  const std::u16string line(commandLine);
  size_t from = 0;
  request.hasTemplate = QuotedPart(line, &from, &request.templateFile);
  if (!request.hasTemplate) return request;
  request.hasCode = QuotedPart(line, &from, &request.locationCode);
  if (!request.hasCode) return request;
  // The handle starts at the second character after the fourth quote.
  if (from + 1 < line.size()) {
    // A window handle is a 32-bit number, written signed.
    long long handle = 0;
    size_t used = 0;
    if (ScanLeadingWholeNumber(line.c_str() + from + 1, INT32_MIN, UINT32_MAX, &handle, &used) ==
        WholeNumber::kInRange) {
      request.hasWindow = true;
      request.window = (HWND)(uintptr_t)(uint32_t)handle;
    }
  }
  return request;
}

bool TemplateTestLine(HWND window, LPCWSTR text) {
  if (!window || !text) return false;
  COPYDATASTRUCT data;
  data.dwData = NV_TEMPLATE_TEST_COPYDATA;
  data.cbData = (DWORD)((wcslen(text) + 1) * sizeof(WCHAR));
  data.lpData = const_cast<WCHAR*>(text);
  DWORD_PTR result = 0;
  return SendMessageTimeoutW(window, WM_COPYDATA, (WPARAM)window, (LPARAM)&data, SMTO_NORMAL,
                             NV_TEMPLATE_TEST_SEND_TIMEOUT_MS, &result) != 0;
}

bool TestTemplate(LPCWSTR commandLine) {
  const CTemplateTestRequest request = ParseTemplateTestCommand(commandLine);
  const bool window = request.hasWindow && request.window;
  if (!window) LogMessage(u"TestTemplate - no callback window handler provided");
  if (!request.hasCode) {
    LogMessage(u"TestTemplate - no location code provided");
    return false;
  }
  if (!request.hasTemplate) {
    LogMessage(u"TestTemplate - no template filename provided");
    return false;
  }
  LogMessage(u"TestTemplate \"%s\" \"%s\"", request.locationCode.c_str(),
             request.templateFile.c_str());
  // The engine runs nothing without a context: without a window the test ends here.
  if (!window) return false;
  // The engine's time limit is the one a download run of the script has (TemplateRunTimeLimit);
  // the test is a run of its own, starting now.
  auto engine = std::make_unique<CTemplateEngine>(
      CRunDeadline::Start(DownloadOptions().m_DownloadTimeout).Whole());
  TestContext context = {request.window, true, engine.get()};
  auto fetcher = std::make_unique<CDownloadHandlerPageFetcher>();
  // The updater's abort flag, as a download run has: a stop of the user's (the abort broadcast)
  // or the keep-alive's overrun ends the test too, downloads included.
  return engine->Run(request.templateFile.c_str(), request.locationCode.c_str(), 1, nullptr,
                     &context, OnAddDay, OnError, OnTrace, &g_bAbortDownload, fetcher.get());
}
