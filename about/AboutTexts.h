// The texts and resource numbers of the about screen, read once at the program's start (from the
// language library, the program's version and the build's time stamp) and held until it ends, so
// that painting never has to reach the language library while the dialog is up.
#pragma once

#include "core/text/SharedString.h"
#include "nvtexts/TextNames.h"
#include "platform/base/types.h"
#include "platform/locale/locale.h"

// String numbers of the language library the about screen shows.
#define NV_ABOUT_TITLE_STRING kTextAboutTitle
#define NV_ABOUT_SOFT_KEY_STRING kTextExit
#define NV_ABOUT_SUPPORT_STRING kTextSupport
#define NV_ABOUT_NOTICE_STRING kTextRightsReserved
#define NV_ABOUT_LANGUAGE_LABEL_STRING kTextLanguageLabel
#define NV_ABOUT_LANGUAGE_NAME_STRING kTextLanguageName
#define NV_ABOUT_LANGUAGE_REGION_STRING kTextLanguageRegion
#define NV_ABOUT_LANGUAGE_DETAIL_STRING kTextLanguageDetail

// The menu bar in the language library and the logo in the graphics library (or the program).
#define NV_ABOUT_MENU_BAR_ID 134
#define NV_ABOUT_LOGO_ID 133

struct CAboutTexts {
  HINSTANCE Instance = nullptr;
  HMODULE GraphicsLibrary = nullptr;
  DWORD MenuBarId = NV_ABOUT_MENU_BAR_ID;
  WORD LogoId = NV_ABOUT_LOGO_ID;
  // The platform's marker after the build date.
  bool ShowBuildMarker = true;
  SharedString Title;
  SharedString VersionLine;
  SharedString BuildDate;
  SharedString LanguageLine;
  SharedString SoftKeyText;
  SharedString SupportLabel;
  SharedString NoticeText;
};

// "Nimbova 2.3.1 RC 3 (4759)".
[[nodiscard]] SharedString FormatAboutVersionLine();

// The build's fixed time stamp as a date in the default date format of the language id.
[[nodiscard]] SharedString FormatAboutBuildDate(LCID language);

// "label: name - region (detail)", or without the parenthesis when the detail is empty.
[[nodiscard]] SharedString FormatAboutLanguageLine(LPCWSTR label, LPCWSTR name, LPCWSTR region,
                                                   LPCWSTR detail);

// Fills the record for the program's module and the graphics library: the resource numbers, the
// build marker and every text. A string the language library lacks gives an empty text.
void LoadAboutTexts(CAboutTexts* texts, HINSTANCE instance, HMODULE graphicsLibrary);
