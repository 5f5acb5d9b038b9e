// Paints the about screen: the logo, the version, the build date with the platform's marker, the
// language, the support address and the maker's notice, top to bottom (the logo at the left in
// landscape), with the notice kept at the screen's bottom.
#pragma once

#include "about/AboutTexts.h"
#include "core/text/SharedString.h"
#include "platform/base/types.h"
#include "platform/draw/gdi.h"

// The address the support line names.
#define NV_ABOUT_SUPPORT_ADDRESS u"support@quelmor.example"
// The platform the suite was built for, and what the build date says when the device is another.
#define NV_ABOUT_PLATFORM u"PocketPC"
#define NV_ABOUT_BUILD_MARKER u"WM2003 Build"
#define NV_ABOUT_WRONG_PLATFORM u" - WRONG PLATFORM"

class CAboutPainter {
 public:
  // The fonts stay the caller's; the texts must outlive the painter.
  CAboutPainter(HDC dc, const RECT& client, const CAboutTexts& texts, HFONT normal, HFONT bold);
  CAboutPainter(const CAboutPainter&) = delete;
  CAboutPainter& operator=(const CAboutPainter&) = delete;

  // Paints everything and leaves the DC's font as it was.
  void Paint();

  // The build date with the platform's marker (and the wrong-platform warning) when the texts
  // ask for the marker.
  [[nodiscard]] static SharedString PlatformLine(const CAboutTexts& texts);

 private:
  void PaintLogo();
  [[nodiscard]] bool PaintLogoBitmap();
  [[nodiscard]] bool PaintLogoImage();
  // The logo's left edge for its width: centred in portrait, at left in landscape.
  [[nodiscard]] int LogoLeft(int width, int landscapeLeft) const;
  void AdvancePastLogo(int width, int height);
  // Each returns the height drawn plus the line gap; 0 for an empty text.
  int FormatPlatformLine();
  int DrawAboutTextLine(LPCWSTR text);
  void PaintNotice();

  HDC dc_;
  RECT client_;
  const CAboutTexts& texts_;
  HFONT normal_;
  HFONT bold_;
  // The rectangle the texts are laid out in, and the top of the next one.
  RECT layout_;
  int y_;
  // A twentieth of the client height: the gap between groups of lines.
  int unit_;
  bool portrait_;
};
