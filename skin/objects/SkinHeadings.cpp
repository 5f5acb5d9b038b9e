// The two heading texts of a skin, which the console shows in its heading bar: evaluated like a
// text object's text, for the location's present record; their dates are always today's.
#include "core/locations/WeatherForecast.h"
#include "core/time/Calendar.h"
#include "skin/keywords/SkinText.h"
#include "skin/layout/SkinLayout.h"
#include "skin/objects/SkinTextObject.h"

namespace {

CWeatherRecord* FirstTimedFrom(CWeatherRecordList& list, const SYSTEMTIME& utcNow) {
  for (int i = 0; i < list.GetCount(); ++i) {
    CWeatherRecord* record = list.GetRecord(i);
    if (record && record->HasTimeOfDay && DiffHours(&record->Time, &utcNow) >= 0.0f) return record;
  }
  return nullptr;
}

}  // namespace

bool CSkinLayout::GetHeadingTexts(CWeatherForecast* location, SharedString* heading1,
                                  SharedString* heading2) {
  if (!location || !heading1 || !heading2 || (!m_Heading1 && !m_Heading2)) return false;
  CWeatherRecord* record = location->GetCurrentConditions();
  bool dated = false;
  if (!record || !record->IsValid()) {
    SYSTEMTIME now;
    GetSystemTime(&now);
    record = FirstTimedFrom(location->m_ForecastList, now);
    if (!record) record = location->m_ForecastList.FindFirstDay(&now);
    dated = true;
  }
  bool isDaylight = location->IsDaytime(nullptr);
  // The evaluation context: an object of this layout that is not part of it.
  CSkinTextObject context(this, 0);
  SharedString first, second;
  EvaluateSkinHeadingText(&context, first, m_Heading1 ? m_Heading1->c_str() : u"", location,
                          record, isDaylight, dated);
  EvaluateSkinHeadingText(&context, second, m_Heading2 ? m_Heading2->c_str() : u"", location,
                          record, isDaylight, dated);
  heading1->Set(first.GetText());
  heading2->Set(second.GetText());
  return true;
}
