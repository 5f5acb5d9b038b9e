// Skin texts into numbers: the entry point the image, draw and condition objects call. A plain
// number needs no location; everything else is looked up by the value evaluator.
#include "skin/keywords/SkinValue.h"

#include <cfloat>

#include "core/text/ShortString.h"
#include "core/text/TextHelpers.h"
#include "platform/text/wtext.h"
#include "skin/keywords/SkinValueEvaluator.h"

float EvaluateSkinValue(CSkinObject* object, LPCWSTR text, CWeatherForecast* location,
                        CWeatherRecord* record, int /*unused*/, BYTE* found, CShortString* textOut) {
  if (text == nullptr) {
    if (found != nullptr) *found = 0;
    return 0.0f;
  }
  if (found != nullptr) *found = 1;
  if (textOut != nullptr) textOut->Set(text);
  float number = 0;
  size_t used = 0;
  if (ScanLeadingRealNumber(text, -FLT_MAX, FLT_MAX, &number, &used) == NumberRead::kInRange)
    return number;
  SkinValue value;
  if (location != nullptr) {
    CSkinValueEvaluator evaluator(object, *location, record, textOut);
    value = evaluator.Evaluate(text);
  }
  if (found != nullptr) *found = value.found ? 1 : 0;
  return value.value;
}
