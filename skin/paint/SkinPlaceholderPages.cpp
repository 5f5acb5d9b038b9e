// The no-skin and no-data pages: a centred, word-wrapped text from the language library (on the
// no-data page with why the last download stored nothing), and the update-status icon's touch
// area when the skin has a settings button.
#include "skin/paint/SkinPlaceholderPages.h"

#include "core/base/LanguageLibrary.h"
#include "core/locations/WeatherForecast.h"
#include "core/drawing/FontHolder.h"
#include "core/drawing/GraphicsLibrary.h"
#include "core/drawing/ScreenDpi.h"
#include "core/drawing/TouchTarget.h"
#include "core/options/NVUpdateOptions.h"
#include "core/registry/Registry.h"
#include "core/time/Calendar.h"
#include "core/update/AutomaticUpdate.h"
#include "nvtexts/TextNames.h"
#include "core/text/TextBasics.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"
#include "skin/geometry/SkinScale.h"
#include "skin/layout/SkinLayout.h"

namespace {

void AddStatusIconTarget(CSkinLayout* layout, const SkinPaintRequest& request) {
  if (!layout || !layout->HasSettingsButton() || !request.targets) return;
  SIZE size = GetStatusIconSize(false);
  RECT icon{request.rect.left, request.rect.top, request.rect.left + size.cx,
            request.rect.top + size.cy};
  request.targets->AddTarget(icon, 1, 2, -1, -1, -1, true, false, 0, false, SharedString());
}

void DrawPageText(const SkinPaintRequest& request, RECT rect, const std::u16string& text) {
  DrawTextW(request.dc, text.c_str(), -1, &rect, DT_CENTER | DT_WORDBREAK);
}

std::u16string Text(const SharedString& text) { return text.GetText(); }

// The sentence's first "%d" replaced by the number, once.
std::u16string FillNumber(const std::u16string& sentence, int number) {
  std::u16string filled = sentence;
  const size_t at = filled.find(u"%d");
  if (at != std::u16string::npos) filled.replace(at, 2, nvtext::FromUtf8(std::to_string(number)));
  return filled;
}

// A recorded "YYYY/MM/DD hh:mm:ss ..." text's time (UTC); false when it holds none.
bool RecordedAt(const std::u16string& recorded, SYSTEMTIME* when) {
  return recorded.size() >= 19 && ParseDateTimeString(recorded.substr(0, 19).c_str(), when);
}

// The time as the page tells it: the location's own local time (the page stands under its
// heading), else the device's, relative to today.
std::u16string ToldTime(SYSTEMTIME when, const CWeatherForecast* location) {
  if (location) location->UTCToLocationTime(&when, false);
  else (void)UtcToLocalTime(&when);
  WCHAR time[256] = {};
  FormatRelativeDate(&when, time, 256, 10);
  return time;
}

// Where a skin gave a value beyond its range, or passed one of its totals: its file (as the skin names it, from the skin's
// folder) and the line; empty for a skin without one.
std::u16string SizeRefusalSentence(const CSkinLayout& layout) {
  const SkinSizeFault& fault = layout.SizeFault();
  if (fault.line <= 0) return std::u16string();
  std::u16string file = fault.file;
  const std::u16string folder = layout.GetSkinFolder();
  if (!folder.empty() && file.size() > folder.size() &&
      UpperCase(file.substr(0, folder.size())) == UpperCase(folder)) {
    file.erase(0, folder.size());
  }
  std::u16string sentence;
  int most = kLargestSkinValue;
  switch (fault.limit) {
    case SkinLimit::Objects:
      sentence = Text(LoadLanguageString(kTextSkinObjectsRefused,
                                         u"%s, line %d: more than %d objects in the skin."));
      most = CSkinLayout::MaxObjectsPerSkin;
      break;
    case SkinLimit::FileBytes:
      sentence = Text(LoadLanguageString(kTextSkinFileBytesRefused,
                                         u"%s, line %d: more than %d bytes of skin files."));
      most = static_cast<int>(CSkinLayout::MaxFileBytesPerSkin);
      break;
    case SkinLimit::PicturePixels:
      sentence = Text(LoadLanguageString(kTextSkinPixelsRefused,
                                         u"%s, line %d: pictures of more than %d pixels in all."));
      most = static_cast<int>(CPictureCache::kMostPixels);
      break;
    case SkinLimit::Size:
      sentence = Text(LoadLanguageString(
          kTextSkinSizeRefused, u"%s, line %d: a size or position beyond %d pixels."));
      break;
  }
  sentence = FillNextUpdateSentence(sentence, file);
  sentence = FillNumber(sentence, fault.line);
  return FillNumber(sentence, most);
}

}  // namespace

// Why the location holds nothing, as a sentence: the latest of what was recorded, the last
// download's failure or the clearing of its weather; empty when neither was. A connection that
// could not be made is the failure, before one of the location's own: nothing was downloaded.
std::u16string NoWeatherDataReason(CWeatherForecast* location) {
  std::u16string failure;
  if (!RegReadString(HKEY_CURRENT_USER, NV_REGISTRY_KEY, NV_DOWNLOAD_CONNECTION_FAILURE, &failure) && location) {
    for (LPCWSTR kind : {LOCATION_VALUE_FORECAST_FAILURE, LOCATION_VALUE_CC_FAILURE}) {
      if (RegReadString(HKEY_CURRENT_USER, location->GetRegistryKey(), kind, &failure)) break;
    }
  }
  std::u16string cleared;
  SYSTEMTIME clearedAt = {};
  const bool wasCleared =
      location &&
      RegReadString(HKEY_CURRENT_USER, location->GetRegistryKey(), LOCATION_VALUE_WEATHER_CLEARED, &cleared) &&
      RecordedAt(cleared, &clearedAt);
  SYSTEMTIME failedAt = {};
  const bool failed = failure.size() >= 21 && RecordedAt(failure, &failedAt);
  // The stamps read "YYYY/MM/DD hh:mm:ss": as texts they sort as times.
  if (wasCleared && (!failed || cleared.substr(0, 19) >= failure.substr(0, 19))) {
    const std::u16string sentence =
        Text(LoadLanguageString(kTextWeatherWasCleared, u"The weather was cleared %s."));
    return FillNextUpdateSentence(sentence, ToldTime(clearedAt, location));
  }
  if (!failed) return std::u16string();
  std::u16string sentence =
      Text(LoadLanguageString(kTextLastDownloadFailed, u"The last download failed %s: %s."));
  sentence = FillNextUpdateSentence(sentence, ToldTime(failedAt, location));
  return FillNextUpdateSentence(sentence, failure.substr(20));
}


std::u16string FillNextUpdateSentence(const std::u16string& sentence, const std::u16string& time) {
  std::u16string filled = sentence;
  size_t at = filled.find(u"%s");
  if (at != std::u16string::npos) filled.replace(at, 2, time);
  return filled;
}

void PaintNoSkinPage(CSkinLayout* layout, const SkinPaintRequest& request) {
  CFontHolder font(request.dc, -9.0f, 400, nullptr, 0, false, false);
  AddStatusIconTarget(layout, request);
  const std::u16string first =
      Text(LoadLanguageString(kTextNoSkin, u"No skin is loaded for this view."));
  DrawPageText(request, request.rect, first);
  const std::u16string refusal = layout ? SizeRefusalSentence(*layout) : std::u16string();
  if (refusal.empty()) return;
  RECT measured = request.rect;
  DrawTextW(request.dc, first.c_str(), -1, &measured, DT_CENTER | DT_WORDBREAK | DT_CALCRECT);
  RECT below = request.rect;
  below.top = measured.bottom + ScaleY(12);
  DrawPageText(request, below, refusal);
}

void PaintNoDataPage(CSkinLayout* layout, const SkinPaintRequest& request) {
  CFontHolder font(request.dc, -9.0f, 400, nullptr, 0, false, false);
  AddStatusIconTarget(layout, request);
  DrawPageText(request, request.rect, Text(LoadLanguageString(kTextNoWeatherData, u"No weather data yet.")));
  std::u16string second;
  SYSTEMTIME next;
  GetLocalTime(&next);
  if (IsUpdatePending()) {
    second = Text(LoadLanguageString(kTextWeatherBeingDownloaded, u"The weather is being updated."));
  } else if (NVUpdateOptions().ClampToUpdateWindow(&next)) {
    WCHAR when[256] = {};
    FormatRelativeDate(&next, when, 256, 10);
    second = FillNextUpdateSentence(Text(LoadLanguageString(kTextNextUpdateDue, u"The next update is due %s.")),
                                    when);
  } else {
    second = Text(LoadLanguageString(kTextChooseUpdateHint, u"Use the menu to update the weather."));
  }
  if (!IsUpdatePending()) {
    const std::u16string failed = NoWeatherDataReason(request.location);
    if (!failed.empty()) second = failed + u"\n" + second;
  }
  // Measured first, so the second text starts 12 pixels below the first one's last line.
  RECT first = request.rect;
  DrawTextW(request.dc, Text(LoadLanguageString(kTextNoWeatherData, u"No weather data yet.")).c_str(), -1,
            &first, DT_CENTER | DT_WORDBREAK | DT_CALCRECT);
  RECT below = request.rect;
  below.top = first.bottom + ScaleY(12);
  DrawPageText(request, below, second);
}
