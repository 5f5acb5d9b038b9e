// Skin texts into numbers. A first step that yields no value for every text, so that the
// painting side can call the entry point while the keyword chain is built.
#include "skin/keywords/SkinValue.h"

#include "core/text/ShortString.h"

float EvaluateSkinValue(CSkinObject*, LPCWSTR text, CWeatherForecast*, CWeatherRecord*, int,
                        BYTE* found, CShortString* textOut) {
  if (textOut != nullptr && text != nullptr) textOut->Set(text);
  if (found != nullptr) *found = 0;
  return 0.0f;
}
