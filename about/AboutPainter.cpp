/*
 * Lays out and draws the about screen in one pass over a device context. A running top position
 * moves down past the logo and then past each text by the height that DrawTextW reports, while the
 * notice is measured and placed up from the bottom edge. In landscape the logo narrows the text
 * area from the left instead of pushing the lines below it. Painting changes both the position and
 * the text area, so a painter serves for a single Paint call.
 */
#include "about/AboutPainter.h"

#include "core/drawing/AlphaImage.h"
#include "core/drawing/ScreenDpi.h"
#include "core/signalling/Verify.h"
#include "platform/resource/resource.h"
#include "platform/text/wtext.h"
#include "platform/window/window.h"

namespace {

// Logo pixels of exactly this colour are skipped, letting the background show through.
const COLORREF kLogoTransparent = RGB(255, 0, 0);
const COLORREF kNoticeColour = RGB(0xA0, 0xA0, 0xA0);
const int kPlatformTextLength = 200;

// Whether the device says it is a platform other than the one the suite was built for; a device
// that does not say is taken as the right one.
bool WrongPlatform() {
  WCHAR platform[kPlatformTextLength + 1] = {};
  // The size passed leaves out the last character, which stays zero from the initializer and ends
  // the string. A failed query counts as the right platform.
  if (!SystemParametersInfoW(SPI_GETPLATFORMTYPE, sizeof platform - sizeof(WCHAR), platform, 0)) return false;
  return _wcsicmp(platform, NV_ABOUT_PLATFORM) != 0;
}

}  // namespace

// A square client counts as portrait. The unit is a whole number of pixels: a height of 294 gives
// 294 / 20 = 14.
CAboutPainter::CAboutPainter(HDC dc, const RECT& client, const CAboutTexts& texts, HFONT normal, HFONT bold)
    : dc_(dc), client_(client), texts_(texts), normal_(normal), bold_(bold), layout_(client), y_(client.top),
      unit_((client.bottom - client.top) / 20),
      portrait_(client.bottom - client.top >= client.right - client.left) {
  NV_VERIFY(dc);
  layout_.left += ScaleX(4);
  layout_.right -= ScaleX(4);
}

SharedString CAboutPainter::PlatformLine(const CAboutTexts& texts) {
  SharedString line(texts.BuildDate.GetText());
  if (!texts.ShowBuildMarker) return line;
  // The comma appears only after a date, so an empty date gives the marker alone.
  if (!line.IsEmpty()) line.Append(u", ");
  line.Append(NV_ABOUT_BUILD_MARKER);
  if (WrongPlatform()) line.Append(NV_ABOUT_WRONG_PLATFORM);
  return line;
}

void CAboutPainter::Paint() {
  PaintLogo();
  SetTextColor(dc_, RGB(0, 0, 0));
  SetBkMode(dc_, TRANSPARENT);
  // The old font goes back at the end: a font still selected in a DC must not be deleted, and the
  // fonts belong to the caller.
  HGDIOBJ previous = SelectObject(dc_, bold_);
  y_ += DrawAboutTextLine(texts_.VersionLine);
  y_ += FormatPlatformLine();
  y_ += unit_;
  SelectObject(dc_, normal_);
  if (!texts_.LanguageLine.IsEmpty()) {
    y_ += DrawAboutTextLine(texts_.LanguageLine);
    // Landscape has less height, so it goes without this extra gap.
    if (portrait_) y_ += unit_;
  }
  SharedString support(texts_.SupportLabel.GetText());
  support.Append(u": ");
  support.Append(NV_ABOUT_SUPPORT_ADDRESS);
  y_ += DrawAboutTextLine(support);
  y_ += unit_;
  PaintNotice();
  SelectObject(dc_, previous);
}

void CAboutPainter::PaintLogo() {
  // The bitmap is tried first, then the alpha image. If neither loads, a fixed gap stands in for
  // the logo.
  if (PaintLogoBitmap() || PaintLogoImage()) return;
  y_ += ScaleY(40);
}

bool CAboutPainter::PaintLogoBitmap() {
  HBITMAP bitmap = nullptr;
  if (texts_.GraphicsLibrary) bitmap = LoadBitmapW(texts_.GraphicsLibrary, MAKEINTRESOURCEW(texts_.LogoId));
  // The program's own module is the fallback when the graphics library is absent or lacks the
  // bitmap.
  if (!bitmap && texts_.Instance) bitmap = LoadBitmapW(texts_.Instance, MAKEINTRESOURCEW(texts_.LogoId));
  if (!bitmap) return false;
  BITMAP info = {};
  GetObjectW(bitmap, sizeof info, &info);
  const int x = portrait_ ? LogoLeft(info.bmWidth, 0) : ScaleX(2);
  TransparentImage(dc_, x, y_, info.bmWidth, info.bmHeight, bitmap, 0, 0, info.bmWidth, info.bmHeight,
                   kLogoTransparent);
  // LoadBitmapW hands ownership to the caller, so each paint has to delete its copy.
  DeleteObject(bitmap);
  AdvancePastLogo(info.bmWidth, info.bmHeight);
  return true;
}

bool CAboutPainter::PaintLogoImage() {
  CAlphaImage image;
  bool loaded = texts_.GraphicsLibrary && SUCCEEDED(image.LoadResource(texts_.GraphicsLibrary, texts_.LogoId));
  if (!loaded && texts_.Instance) loaded = SUCCEEDED(image.LoadResource(texts_.Instance, texts_.LogoId));
  if (!loaded) return false;
  const int width = image.m_Width;
  const int height = image.m_Height;
  // The left edge is read here before AdvancePastLogo moves it past the logo.
  image.Draw(dc_, LogoLeft(width, layout_.left), y_, -1, -1);
  AdvancePastLogo(width, height);
  return true;
}

int CAboutPainter::LogoLeft(int width, int landscapeLeft) const {
  // Centring by the right edge alone relies on a client area that starts at 0: width 240 and a
  // logo of 48 give 120 - 24 = 96.
  return portrait_ ? client_.right / 2 - width / 2 : landscapeLeft;
}

void CAboutPainter::AdvancePastLogo(int width, int height) {
  // A logo 48 high moves the portrait lines down by 48 plus the scaled gap of 2. In landscape the
  // lines start a third of its height down, at 16, and to its right.
  if (portrait_) {
    y_ += ScaleY(2) + height;
  } else {
    layout_.left += width;
    y_ += height / 3;
  }
}

int CAboutPainter::FormatPlatformLine() {
  const SharedString line = PlatformLine(texts_);
  if (line.IsEmpty()) return 0;
  RECT rect = {layout_.left, y_, layout_.right, client_.bottom};
  // A date in a long format and the markers do not fit one line of a narrow screen: the line
  // breaks between words rather than losing both its ends.
  const int height = DrawTextW(dc_, line, -1, &rect, DT_CENTER | DT_WORDBREAK);
  return height + ScaleY(2);
}

int CAboutPainter::DrawAboutTextLine(LPCWSTR text) {
  // Returning 0 leaves out the line gap too, so the next line takes this one's place.
  if (!text || !text[0]) return 0;
  RECT rect = {layout_.left, y_, layout_.right, client_.bottom};
  const int height = DrawTextW(dc_, text, -1, &rect, DT_CENTER | DT_WORDBREAK);
  return height + ScaleY(2);
}

void CAboutPainter::PaintNotice() {
  SetTextColor(dc_, kNoticeColour);
  SharedString notice;
  notice.Format(u"Nimbova \u00A9 Quelmor. %s", texts_.NoticeText.GetText());
  RECT measure = {layout_.left, 0, layout_.right, 0};
  // DT_CALCRECT draws nothing and sets the bottom to the wrapped text's height. Width, font and
  // flags must match the real drawing below, or the lines could break differently and the height
  // would be wrong.
  DrawTextW(dc_, notice, -1, &measure, DT_CENTER | DT_WORDBREAK | DT_CALCRECT);
  const int height = measure.bottom - measure.top;
  const int bottom = client_.bottom - ScaleY(6);
  // The top is worked back from the bottom edge, independent of where the lines above ended.
  RECT rect = {layout_.left, bottom - height, layout_.right, bottom};
  DrawTextW(dc_, notice, -1, &rect, DT_CENTER | DT_WORDBREAK);
}
