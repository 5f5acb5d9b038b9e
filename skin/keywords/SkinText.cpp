// Skin texts into drawn texts: the entry point the text, touch and heading code call, and the
// two scanners of time modifiers that the time object shares with the keywords.
#include "skin/keywords/SkinText.h"

#include "core/text/TextBasics.h"
#include "platform/text/wtext.h"
#include "skin/keywords/SkinTextEvaluator.h"

namespace {

// A keyword's modifiers end where the keyword does, or at the first white space.
bool EndsKeyword(WCHAR c) {
  return c == 0 || c == u'#' || c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

}  // namespace

SharedString& EvaluateSkinText(CSkinObject* object, SharedString& result, LPCWSTR text,
                               CWeatherForecast* location, CWeatherRecord* record, bool isDaylight,
                               bool forecastMode) {
  result.Set(u"");
  if (location == nullptr || text == nullptr) return result;
  CSkinTextEvaluator evaluator(object, *location, record, isDaylight, forecastMode);
  evaluator.Evaluate(text, result);
  return result;
}

SharedString& EvaluateSkinHeadingText(CSkinObject* object, SharedString& result, LPCWSTR text,
                                      CWeatherForecast* location, CWeatherRecord* record,
                                      bool isDaylight, bool forecastMode) {
  result.Set(u"");
  if (location == nullptr || text == nullptr) return result;
  CSkinTextEvaluator evaluator(object, *location, record, isDaylight, forecastMode, 0,
                               CSkinTextEvaluator::Dates::Present);
  evaluator.Evaluate(text, result);
  return result;
}

SharedString& CopyStringFromBuffer(SharedString& target, const SharedString& source) {
  target.AppendString(source);
  return target;
}

bool HasLocalModifier(LPCWSTR keyword) {
  if (keyword == nullptr) return false;
  for (LPCWSTR at = keyword; !EndsKeyword(*at); ++at) {
    if (StartsWith(at, u"-LOCAL")) return true;
  }
  return false;
}

int GetTimeStyleModifier(LPCWSTR keyword) {
  if (keyword == nullptr) return 8;
  for (LPCWSTR at = keyword; !EndsKeyword(*at); ++at) {
    if (StartsWith(at, u"-NODATE")) return 0;
    if (StartsWith(at, u"-HOURSONLY") || StartsWith(at, u"-HOURONLY")) return 1;
  }
  return 8;
}
