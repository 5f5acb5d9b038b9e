// The template feed runners: a location's current conditions, forecast and historical data from
// template scripts. Each runner chooses the script and the code it runs with, runs it through
// CTemplateEngine::Run with the location as location and callback context, and saves what the
// script delivered. ReportAddDay turns each add_day record into a weather record, alert and user
// messages and automatically added map images of the location; ReportTemplateError writes
// template errors to the debug log.
//
// The runners are called on the location's download threads, one at a time per kind.
#pragma once

#include "fetch/template/AddDayRecord.h"
#include "fetch/template/TemplateLocation.h"
#include "fetch/template/TemplatePageFetcher.h"
#include "platform/base/types.h"

#include <string>

// The default template files of the "templates" folder of the installation folder.
#define TEMPLATE_DEFAULT_FORECAST u"Corvane10day3day.cwf"
#define TEMPLATE_DEFAULT_HISTORICAL u"Halvesta_Historical.cwf"
#define TEMPLATE_DEFAULT_AVERAGES u"CorvaneAvrg.cwf"
#define TEMPLATE_DEFAULT_ALERTS u"CorvaneAlerts.cwf"

// Status values of the runners.
#define TEMPLATE_STATUS_FAILED 400
#define TEMPLATE_STATUS_SAVED 200
#define TEMPLATE_STATUS_NO_HISTORICAL_DATA 504

// Each sets *status to 400 at the start and to 200 once data was saved; true then.
bool DownloadCurrentConditionsUsingTemplate(ITemplateLocation* location,
                                            ITemplatePageFetcher* handler, int* status,
                                            bool notify, const Deadline& runDeadline);
bool DownloadForecastUsingTemplate(ITemplateLocation* location, ITemplatePageFetcher* handler,
                                   int* status, bool useDefault, bool notify,
                                   const Deadline& runDeadline);
// The name a location's download of the kind (TEMPLATE_KIND_) goes by in the run's failure
// notification, in the language library's words: "Forecast for London (UKXX0085)".
[[nodiscard]] SharedString DownloadFailureName(int kind, LPCWSTR name, LPCWSTR code);
// The same of the language library's text id (a format of the name and the code); the fallback
// format when the library cannot give it.
[[nodiscard]] SharedString LocalizedFailureName(UINT id, LPCWSTR fallback, LPCWSTR name,
                                                LPCWSTR code);

// Ends with status 504 when no run gave data.
bool DownloadHistoricalUsingTemplate(ITemplateLocation* location, ITemplatePageFetcher* handler,
                                     int* status, const Deadline& runDeadline);

// Runs of this program whose records the registry refused to store, and how many of those it
// refused for a full card: the updater tells them at its end, as their locations' status may
// have had no room to say so.
struct CRefusedStores {
  int count = 0;
  int full = 0;
};
CRefusedStores GetRefusedStores();
// Counts a store the registry refused just now (asked at once after the refused write) among
// them, for any kind of data, and says why in words for the log and the status ("could not be
// stored: the device is full").
std::u16string CountRefusedStore();

// The callbacks of the three runners; the context is the ITemplateLocation* of the run.
void ReportAddDay(const CAddDayRecord* record, void* location);
void ReportTemplateError(int code, int line, void* location);

// "%s\templates\%s" of the installation folder and the file name.
SharedString GetDefaultTemplatePath(LPCWSTR fileName);
