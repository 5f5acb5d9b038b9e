/*
 * Runs one template script and gathers what it reports into a RunCapture. RunTemplateFile gives
 * the capture to the engine as the callbacks' context, and each callback casts it back and appends
 * to its own vector. Nothing is cleared between runs, so a reused capture holds the results of
 * both.
 */
#include "template_run_test.h"

#include "fetch/template/FeedRunner.h"
#include "platform/kernel/kernel.h"

namespace tmpltest {

void CaptureTrace(LPCWSTR text, void* context) {
  RunCapture* c = static_cast<RunCapture*>(context);
  c->traces.push_back(text);
  // The engine sees this flag only if the test also passes it to RunTemplateFile as abortFlag.
  if (c->abortFlag && !c->abortOn.empty() && c->traces.back().rfind(c->abortOn, 0) == 0) {
    c->abortFlag->Set();
  }
}

void CaptureError(int code, int line, void* context) {
  static_cast<RunCapture*>(context)->errors.emplace_back(code, line);
}

void CaptureAddDay(const CAddDayRecord* r, void* context) {
  RunCapture* c = static_cast<RunCapture*>(context);
  DayValues d;
  // A field whose flag is off keeps its -1, which tells a value never given from a real 0.
  if (r->bDayOfWeek) d.dayOfWeek = r->dayOfWeek;
  if (r->bDayOfMonth) d.dayOfMonth = r->dayOfMonth;
  if (r->bMonth) d.month = r->month;
  if (r->bHour) d.hour = r->hour;
  if (r->bTmpr) d.tmpr = u"set";
  d.tmprUnits = r->tmprUnits;
  // A null text becomes an empty string, since a std::u16string must not be assigned a null
  // pointer.
  d.alertText0 = r->alertText[0].GetText() ? r->alertText[0].GetText() : u"";
  d.userText3 = r->userText[3].GetText() ? r->userText[3].GetText() : u"";
  d.imageURL0 = r->imageURL[0].GetText() ? r->imageURL[0].GetText() : u"";
  d.forecastUserText = r->forecastUserText;
  c->days.push_back(d);
  if (c->location) ReportAddDay(r, c->location);
}

bool RunTemplateFile(const std::u16string& path, const std::u16string& code, int mode,
                     RunCapture& capture, ITemplateLocation* location, const CStopFlag* abortFlag) {
  CWinInetPageFetcher fetcher(10000);
  CTemplateEngine engine(Deadline::In(600000));
  capture.location = location;
  return engine.Run(path.c_str(), code.c_str(), mode, location, &capture, CaptureAddDay,
                    CaptureError, CaptureTrace, abortFlag, &fetcher);
}

std::u16string LastValue(const RunCapture& capture, const std::u16string& name) {
  std::u16string prefix = name + u" = \"";
  for (auto it = capture.traces.rbegin(); it != capture.traces.rend(); ++it) {
    // The size check keeps the length below from wrapping. For a = "15" the prefix takes 5 of 8
    // characters, and 8 - 5 - 1 = 2 leaves 15 without the closing quote.
    if (it->rfind(prefix, 0) == 0 && it->size() > prefix.size()) {
      return it->substr(prefix.size(), it->size() - prefix.size() - 1);
    }
  }
  return u"<none>";
}

std::u16string CursorLine(const std::u16string& head, const std::u16string& pageFromCursor) {
  std::u16string line = head;
  // A longer head is kept whole, so the quote then comes after column 40.
  if (line.size() < 40) line.append(40 - line.size(), u' ');
  line += u"\"";
  line += pageFromCursor.substr(0, 50);
  return line;
}

void SetDeviceDate(int year, int month, int day, int hour, int minute) {
  SYSTEMTIME t = {};
  t.wYear = static_cast<WORD>(year);
  t.wMonth = static_cast<WORD>(month);
  t.wDay = static_cast<WORD>(day);
  t.wHour = static_cast<WORD>(hour);
  t.wMinute = static_cast<WORD>(minute);
  SetSystemTime(&t);
}

}  // namespace tmpltest
