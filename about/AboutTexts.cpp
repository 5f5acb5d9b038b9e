/*
 * Gathers what the about screen shows into one record before the dialog opens. Localized strings
 * are loaded by number, while the version and the build moment are constants compiled in here. The
 * language line is put together from four loaded pieces, and the build date is formatted for the
 * language id in use. Painting and the dialog then work from the finished record.
 */
#include "about/AboutTexts.h"

#include "core/base/LanguageLibrary.h"
#include "core/base/ProgramEnvironment.h"
#include "core/signalling/Verify.h"
#include "platform/kernel/kernel.h"

namespace {

// Each language text is read into a buffer of this many characters.
const int kTextLength = 1024;

// The build's moment as a FILETIME, fixed so that every installation shows the same date.
const DWORD kBuildTimeHigh = 0x01CA4C73;
// Low half of the 64-bit time; a new build moment means changing both halves together.
const DWORD kBuildTimeLow = 0xD125B5E0;

SharedString LoadAboutText(UINT id) {
  // Zeroed first, so a load that writes nothing yields an empty string.
  WCHAR buffer[kTextLength] = {};
  (void)LoadLocalizedString(id, buffer, kTextLength);
  return SharedString(buffer);
}

}  // namespace

SharedString FormatAboutVersionLine() {
  SharedString line;
  // The painter test expects the text these literals produce, so a version change touches both.
  line.Format(u"Nimbova %d.%d.%d RC %d (%d)", 2, 3, 1, 3, 4759);
  return line;
}

SharedString FormatAboutBuildDate(LCID language) {
  FILETIME build = {kBuildTimeLow, kBuildTimeHigh};
  SYSTEMTIME date = {};
  // The moment is converted as UTC with no local time zone applied, which keeps the day the same
  // on every device.
  if (!FileTimeToSystemTime(&build, &date)) return SharedString();
  WCHAR text[kTextLength] = {};
  // Flags of 0 and no format string select the locale's short date. On failure the empty result
  // makes the painter drop the date and its comma.
  if (GetDateFormatW(language, 0, &date, nullptr, text, kTextLength) <= 0) return SharedString();
  return SharedString(text);
}

SharedString FormatAboutLanguageLine(LPCWSTR label, LPCWSTR name, LPCWSTR region, LPCWSTR detail) {
  // All four must be non-null, though they may be empty. Only an empty detail changes the form; an
  // empty name or region still leaves the colon and dash.
  NV_VERIFY(label && name && region && detail);
  SharedString line;
  if (detail[0]) {
    line.Format(u"%s: %s - %s (%s)", label, name, region, detail);
  } else {
    line.Format(u"%s: %s - %s", label, name, region);
  }
  return line;
}

void LoadAboutTexts(CAboutTexts* texts, HINSTANCE instance, HMODULE graphicsLibrary) {
  NV_VERIFY(texts);
  texts->Instance = instance;
  texts->GraphicsLibrary = graphicsLibrary;
  texts->MenuBarId = NV_ABOUT_MENU_BAR_ID;
  texts->LogoId = NV_ABOUT_LOGO_ID;
  texts->ShowBuildMarker = true;
  texts->Title = LoadAboutText(NV_ABOUT_TITLE_STRING);
  texts->SoftKeyText = LoadAboutText(NV_ABOUT_SOFT_KEY_STRING);
  texts->SupportLabel = LoadAboutText(NV_ABOUT_SUPPORT_STRING);
  texts->NoticeText = LoadAboutText(NV_ABOUT_NOTICE_STRING);
  const SharedString label = LoadAboutText(NV_ABOUT_LANGUAGE_LABEL_STRING);
  const SharedString name = LoadAboutText(NV_ABOUT_LANGUAGE_NAME_STRING);
  const SharedString region = LoadAboutText(NV_ABOUT_LANGUAGE_REGION_STRING);
  const SharedString detail = LoadAboutText(NV_ABOUT_LANGUAGE_DETAIL_STRING);
  texts->LanguageLine = FormatAboutLanguageLine(label, name, region, detail);
  texts->VersionLine = FormatAboutVersionLine();
  // The date follows the language library's id, so it matches the language of the other texts.
  texts->BuildDate = FormatAboutBuildDate(LoadLanguageId());
}
