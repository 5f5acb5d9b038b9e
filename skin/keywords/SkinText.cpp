// Skin texts into drawn texts. A first step that yields no value for every text, so that the
// painting side can call the entry points while the keyword chain is built.
#include "skin/keywords/SkinText.h"

SharedString& EvaluateSkinText(CSkinObject*, SharedString& result, LPCWSTR, CWeatherForecast*,
                               CWeatherRecord*, bool, bool) {
  result.Set(u"");
  return result;
}

SharedString& CopyStringFromBuffer(SharedString& target, const SharedString& source) {
  target.AppendString(source);
  return target;
}

bool HasLocalModifier(LPCWSTR) { return false; }

int GetTimeStyleModifier(LPCWSTR) { return 8; }
