// The no-skin and no-data pages: a centred, word-wrapped text from the language library, and the
// update-status icon's touch area when the skin has a settings button.
#include "skin/paint/SkinPlaceholderPages.h"

#include "core/base/LanguageLibrary.h"
#include "core/drawing/FontHolder.h"
#include "core/drawing/GraphicsLibrary.h"
#include "core/drawing/ScreenDpi.h"
#include "core/drawing/TouchTarget.h"
#include "core/options/NVUpdateOptions.h"
#include "core/time/Calendar.h"
#include "core/update/AutomaticUpdate.h"
#include "nvtexts/TextNames.h"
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

}  // namespace

std::u16string FillNextUpdateSentence(const std::u16string& sentence, const std::u16string& time) {
  std::u16string filled = sentence;
  size_t at = filled.find(u"%s");
  if (at != std::u16string::npos) filled.replace(at, 2, time);
  return filled;
}

void PaintNoSkinPage(CSkinLayout* layout, const SkinPaintRequest& request) {
  CFontHolder font(request.dc, -9.0f, 400, nullptr, 0, false, false);
  AddStatusIconTarget(layout, request);
  DrawPageText(request, request.rect,
               Text(LoadLanguageString(kTextNoSkin, u"No skin is loaded for this view.")));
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
  // Measured first, so the second text starts 12 pixels below the first one's last line.
  RECT first = request.rect;
  DrawTextW(request.dc, Text(LoadLanguageString(kTextNoWeatherData, u"No weather data yet.")).c_str(), -1,
            &first, DT_CENTER | DT_WORDBREAK | DT_CALCRECT);
  RECT below = request.rect;
  below.top = first.bottom + ScaleY(12);
  DrawPageText(request, below, second);
}
