// Running scripts in the template tests: callbacks that collect trace lines, errors and add_day
// records, and hand the records on to ReportAddDay when a location is given.
#pragma once

#include <string>
#include <vector>

#include "fetch/template/TemplateEngine.h"
#include "fetch/template/TemplatePageFetcher.h"
#include "template_test_location.h"
#include "template_test_util.h"

namespace tmpltest {

struct DayValues {
  int dayOfWeek = -1, dayOfMonth = -1, month = -1, hour = -1;
  std::u16string tmpr, tmprUnits, alertText0, userText3, imageURL0, forecastUserText;
};

struct RunCapture {
  ITemplateLocation* location = nullptr;  // when set, records go on to ReportAddDay
  std::vector<std::u16string> traces;
  std::vector<std::pair<int, int>> errors;
  std::vector<DayValues> days;
  CStopFlag* abortFlag = nullptr;  // set when a trace line starts with abortOn
  std::u16string abortOn;
};

void CaptureTrace(LPCWSTR text, void* context);
void CaptureError(int code, int line, void* context);
void CaptureAddDay(const CAddDayRecord* record, void* context);

// Runs a device file with a fresh engine and the WinINet fetcher.
bool RunTemplateFile(const std::u16string& path, const std::u16string& code, int mode,
                     RunCapture& capture, ITemplateLocation* location = nullptr,
                     const CStopFlag* abortFlag = nullptr);

// The value of the last trace line "name = \"value\"".
std::u16string LastValue(const RunCapture& capture, const std::u16string& name);

// "%-40s\"%.50s" as the cursor statements trace.
std::u16string CursorLine(const std::u16string& head, const std::u16string& pageFromCursor);

void SetDeviceDate(int year, int month, int day, int hour = 12, int minute = 0);

}  // namespace tmpltest
