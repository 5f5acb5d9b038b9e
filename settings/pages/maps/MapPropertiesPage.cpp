/*
 * Edits one map record in five tabs and may start its download at the end. InitFromParent borrows
 * the record from the parent and takes a snapshot in m_Stored; the controls then change the record
 * itself, some at once, some when a box loses the focus and some in Apply. StoreChanges stores
 * what differs from the snapshot. Apply lets go of m_Map before it notifies the parent, because
 * the parent may replace its maps, and StartDownloadOfListed finds the map again by its address.
 */
#include "settings/pages/maps/MapPropertiesPage.h"

#include <algorithm>
#include <cstring>

#include "core/base/LanguageLibrary.h"
#include "core/base/ProgramEnvironment.h"
#include "core/base/StoredValues.h"
#include "core/drawing/ScreenDpi.h"
#include "core/locations/LocationListEdit.h"
#include "core/locations/MapImage.h"
#include "core/locations/WeatherForecast.h"
#include "core/log/DebugLog.h"
#include "core/settings/BaseOptions.h"
#include "core/signalling/UpdaterProtocol.h"
#include "core/signalling/UpdaterStart.h"
#include "core/signalling/Verify.h"
#include "nvtexts/TextNames.h"
#include "platform/controls/clipboard.h"
#include "platform/controls/common_controls.h"
#include "platform/controls/controls.h"
#include "platform/kernel/local_memory.h"
#include "platform/nvimg/cx_image.h"
#include "platform/text/wtext.h"
#include "platform/window/msgbox.h"
#include "core/locations/MapAddress.h"
#include "settings/globals/MapBeingEdited.h"
#include "core/maps/MapDownloadState.h"
#include "fetch/locations/UpdaterLocationList.h"
#include "fetch/maps/MapImageProcessing.h"

namespace {

// The numbers are the slots of the page's controls. Each tab owns one unbroken run of them, given
// by kTabFirst and kTabLast, so a control added in the middle moves every later number and both
// tables must follow.
enum Slot {
  kStaticCheck = 0,
  kCopyButton = 1,
  kPasteButton = 2,
  kAddressLabel = 3,
  kAddressEdit = 4,
  kIconCheck = 5,
  kIconZoomLabel = 6,
  kIconZoomEdit = 7,
  kIconZoomButton = 8,
  kAnimateCheck = 9,
  kFramesLabel = 10,
  kFramesEdit = 11,
  kRestartButton = 12,
  kResizeCheck = 13,
  kResizeLabel = 14,
  kResizeEdit = 15,
  kCalibrationLabel = 16,
  kPoint1Radio = 17,
  kPoint2Radio = 18,
  kCalibrateButton = 19,
  kLongitudeLabel = 20,
  kLongitudeEdit = 21,
  kLatitudeLabel = 22,
  kLatitudeEdit = 23,
};

enum Tab { kAddressTab = 0, kIconTab = 1, kAnimationTab = 2, kResizeTab = 3, kCalibrationTab = 4 };

// These three tables are read by tab number, in the order of the Tab values: the icon tab, 1, has
// the slots 5 to 8.
constexpr int kTabTitles[] = {kTextTabImage, kTextTabIcon, kTextTabAnimation, kTextTabSize, kTextTabCalibrate};
constexpr int kTabFirst[] = {0, 5, 9, 13, 16};
constexpr int kTabLast[] = {4, 8, 12, 15, 23};
// Counts the terminator: an address taken on this page keeps at most 1023 characters.
constexpr int kTextMax = 1024;
constexpr int kEditKindDigits = 1;
constexpr int kEditKindText = 0;
// The sub-page that shows the calibration view on the whole page, and its titles.
constexpr int kCalibrationPageType = 13;
constexpr int kParentTitle = kTextMap;
constexpr int kCalibrationTitle = kTextCalibrateButton;

std::u16string Number(int value) {
  WCHAR text[32];
  swprintf(text, 32, u"%d", value);
  return text;
}

std::u16string Degrees(double value) {
  WCHAR text[64];
  swprintf(text, 64, u"%3.3lf", value);
  return text;
}

LPCWSTR CacheFolder() { return DataPaths().m_CachePath.GetText() ? DataPaths().m_CachePath.GetText() : u""; }

}  // namespace

int CMapPropertiesPage::GetTabTitleId(int tab) { return tab >= 0 && tab < 5 ? kTabTitles[tab] : 0; }
int CMapPropertiesPage::GetFirstControlOfTab(int tab) { return tab >= 0 && tab < 5 ? kTabFirst[tab] : 0; }
// A last slot of -1 under a first of 0 makes the range of an unknown tab empty.
int CMapPropertiesPage::GetLastControlOfTab(int tab) { return tab >= 0 && tab < 5 ? kTabLast[tab] : -1; }

void CMapPropertiesPage::InitFromParent() {
  // Only a parent that is a CMapBeingEditedSource has a map to give. Without one m_Map is null and
  // CreateTabControls makes no controls.
  auto* source = dynamic_cast<CMapBeingEditedSource*>(m_ParentPage);
  m_Map = source ? source->GetMapBeingEdited() : nullptr;
  m_View.m_Map = m_Map;
  if (m_Map) {
    (void)m_Map->LoadCropSettings();
    (void)m_Map->LoadDisplaySettings();
    (void)LoadSavedImage(m_Map, CacheFolder(), -1, false);
    m_Address = m_Map->m_URL.GetText() ? m_Map->m_URL.GetText() : u"";
    // The snapshot StoreChanges compares with; CreateTabControls takes it again after its own
    // adjustments.
    m_Stored = CMapValues::Of(*m_Map);
  }
  COptionsPage::InitFromParent();
}

// ---- Controls -----------------------------------------------------------------------------------

void CMapPropertiesPage::CreateTabControls(HWND host) {
  if (!m_Map) return;
  const int top = ScaleY(4);
  CreateAddressTab(host, top);
  m_IconZoom = std::max(m_Map->GetCroppedZoom(), 1);
  m_Map->SetCroppedZoom(m_IconZoom);
  m_ControlsBottom = CreateIconTab(host, top);
  // This and the two calls like it below read their box back to enable the controls beneath it, so
  // each must follow the creation of its tab.
  ApplyIconCheckBox();
  m_RestartAnimation = false;
  CreateAnimationTab(host, top);
  ApplyAnimateCheckBox();
  CreateResizeTab(host, top);
  ApplyResizeCheckBox();
  m_View.m_CurrentPoint = 1;
  // The calibration works on the pixels of the current frame as it was saved, not turned.
  (void)LoadSavedImage(m_Map, CacheFolder(), m_Map->GetAnimateCurrent(), true);
  // A first point at 0, 0 counts as not set, and both points are then given places: a picture of
  // 400 by 200 gets (100, 50) and (300, 150). Without a picture both become 0, 0, so the next
  // opening tries again.
  if (m_Map->m_Calibration[0].x == 0 && m_Map->m_Calibration[0].y == 0) {
    const unsigned width = m_Map->m_Image ? m_Map->m_Image->GetWidth() : 0;
    const unsigned height = m_Map->m_Image ? m_Map->m_Image->GetHeight() : 0;
    m_Map->m_Calibration[0].x = (int)(width / 4);
    m_Map->m_Calibration[0].y = (int)(height / 4);
    m_Map->m_Calibration[1].x = (int)(width * 3 / 4);
    m_Map->m_Calibration[1].y = (int)(height * 3 / 4);
  }
  // Set before CreateCalibrationTab, which fills the degree boxes from m_View and returns the
  // height at which the picture may begin.
  m_View.m_PointLatitude = m_Map->m_Calibration[0].latitude;
  m_View.m_PointLongitude = m_Map->m_Calibration[0].longitude;
  m_View.m_TopPosition = CreateCalibrationTab(host, top);
  // What the page showed of itself (a least zoom, starting points) is no change of the person's.
  m_Stored = CMapValues::Of(*m_Map);
}

void CMapPropertiesPage::StoreChanges() {
  // A map without a key path has not been stored yet, and its changes stay in the record alone.
  // The snapshot moves on only after a successful store, so the changes of a failed one are still
  // seen as changes by the next call.
  if (!m_Map || !m_Map->GetKeyPath()[0]) return;
  if (StoreMapChanges(*m_Map, m_Stored, u"CMapPropertiesPage")) m_Stored = CMapValues::Of(*m_Map);
}

// The row is four quarters of the page: check box, label, Copy and Paste. The tallest of them
// decides where the address box begins.
void CMapPropertiesPage::CreateAddressTab(HWND host, int y) {
  const int quarter = GetPageWidth() / 4;
  const int gap = ScaleX(2);
  const int row = ScaleY(18);
  // The check box's text sits left of its box, so the label right of the box keeps the room of
  // three gaps from it, or the two read as one word.
  int height = AddCheckBox(host, kStaticCheck, kTextStatic, m_Map->m_StaticImage, gap, y, quarter - 2 * gap, row);
  height = std::max(height, AddLabel(host, kAddressLabel, kTextMapAddress, quarter + 2 * gap, y + ScaleY(3),
                                     quarter - 3 * gap, ScaleY(16), 0, false));
  height = std::max(height, AddButton(host, kCopyButton, kTextCopy, 2 * quarter, y, quarter - gap, row));
  height = std::max(height, AddButton(host, kPasteButton, kTextPaste, 3 * quarter, y, quarter - gap, row));
  y += height;
  (void)AddEdit(host, kAddressEdit, m_Address.c_str(), ScaleX(5), y, GetPageWidth() - ScaleX(10), row,
                kEditKindText);
}

// Returns the bottom of the zoom row, which DrawPreview keeps clear of.
int CMapPropertiesPage::CreateIconTab(HWND host, int y) {
  y += AddCheckRow(host, kIconCheck, kTextShowIconCutImage, m_Map->GetDisplayRadarImage(), y);
  const int row = ScaleY(18);
  int height = AddLabel(host, kIconZoomLabel, kTextIconZoom, ScaleX(5), y + ScaleY(3), ScaleX(80), ScaleY(16), 0, false);
  height = std::max(height, AddEdit(host, kIconZoomEdit, Number(m_IconZoom).c_str(), ScaleX(90), y, ScaleX(40),
                                    row, kEditKindDigits));
  const int buttonLeft = ScaleX(135);
  height = std::max(height, AddButton(host, kIconZoomButton, kTextApply, buttonLeft, y,
                                      std::max(GetPageWidth() - buttonLeft - ScaleX(5), ScaleX(20)), row));
  // The address tab is no taller; the previews of both start below this.
  return y + height;
}

void CMapPropertiesPage::CreateAnimationTab(HWND host, int y) {
  // The check and the count are copied to members and go back to the record only in Apply.
  m_Animate = m_Map->m_Animate;
  m_FrameCount = m_Map->m_AnimateTotalImages;
  y += AddCheckRow(host, kAnimateCheck, kTextAnimate, m_Animate, y);
  y += AddEditRow(host, kFramesLabel, kFramesEdit, kTextFrames, Number(m_FrameCount).c_str(), y, kEditKindDigits);
  (void)AddButton(host, kRestartButton, kTextRestartAnimation, ScaleX(5), y, GetPageWidth() - ScaleX(10), ScaleY(18));
}

void CMapPropertiesPage::CreateResizeTab(HWND host, int y) {
  // ApplyResizeCheckBox writes the check to the record at once; the width waits for Apply.
  m_Resize = m_Map->GetEnableResize();
  m_ResizeWidth = m_Map->GetResizeWidth();
  y += AddCheckRow(host, kResizeCheck, kTextResizeDownloadedImages, m_Resize, y);
  (void)AddEditRow(host, kResizeLabel, kResizeEdit, kTextWidthPixels, Number(m_ResizeWidth).c_str(), y, kEditKindDigits);
}

int CMapPropertiesPage::CreateCalibrationTab(HWND host, int y) {
  y += AddRowLabel(host, kCalibrationLabel, kTextCalibrationExplained, y);
  const int third = GetPageWidth() / 3;
  const int gap = ScaleX(2);
  const int row = ScaleY(18);
  // A radio button's circle lies at its right edge: it keeps clear of what follows it.
  const int radio = third - ScaleX(8);
  int height = AddRadioButton(host, kPoint1Radio, kTextPoint1, true, gap, y, radio - gap, row);
  height = std::max(height, AddRadioButton(host, kPoint2Radio, kTextPoint2, false, third, y, radio, row));
  height = std::max(height, AddButton(host, kCalibrateButton, kTextCalibrateButton, 2 * third, y, third - gap, row));
  y += height;
  // Room for a longitude of three decimals with its sign ("-180.000") in the page's font.
  constexpr int kDegreesWidth = 70;
  y += AddEditRow(host, kLongitudeLabel, kLongitudeEdit, kTextLongitudeWest, Degrees(m_View.m_PointLongitude).c_str(), y,
                  kEditKindText, kDegreesWidth);
  y += AddEditRow(host, kLatitudeLabel, kLatitudeEdit, kTextLatitude, Degrees(m_View.m_PointLatitude).c_str(), y,
                  kEditKindText, kDegreesWidth);
  return y;
}

// ---- Commands -----------------------------------------------------------------------------------

bool CMapPropertiesPage::OnCommand(HWND, UINT, WPARAM wParam, LPARAM lParam) {
  // A click, or Enter (13, whose high word is 0 as well); other notifications are not choices.
  if (!m_Map || HIWORD(wParam) != BN_CLICKED || !lParam) return false;
  HWND control = (HWND)lParam;
  auto is = [&](int slot) { return control == GetControl(slot); };
  if (is(kStaticCheck)) {
    // Turned over from the record's own flag and not read from the box, so box and record must
    // start out equal, as CreateAddressTab sees to.
    m_Map->SetStaticImage(!m_Map->m_StaticImage);
  } else if (is(kCopyButton)) {
    CopyURLToClipboard();
  } else if (is(kPasteButton)) {
    PasteURLFromClipboard();
  } else if (is(kIconCheck)) {
    ApplyIconCheckBox();
  } else if (is(kIconZoomButton)) {
    ApplyIconZoom();
  } else if (is(kAnimateCheck)) {
    ApplyAnimateCheckBox();
  } else if (is(kRestartButton)) {
    // Only noted here; Apply resets the animation after the changes are stored.
    m_RestartAnimation = true;
  } else if (is(kResizeCheck)) {
    ApplyResizeCheckBox();
  } else if (is(kPoint1Radio)) {
    SelectPoint(1);
    return false;
  } else if (is(kPoint2Radio)) {
    SelectPoint(2);
    return false;
  } else if (is(kCalibrateButton)) {
    OpenCalibrationPage();
  } else {
    return false;
  }
  return true;
}

bool CMapPropertiesPage::OnNotify(HWND window, NMHDR* header) {
  if (header && window == GetTabStrip() && header->code == TCN_SELCHANGE) m_View.ResetZoom();
  return false;
}

// Takes what was typed when its box loses the focus. The boxes for frames and width are not among
// these: Apply reads them.
bool CMapPropertiesPage::OnControlKillFocus(HWND control) {
  (void)COptionsPage::OnControlKillFocus(control);
  if (!m_Map || !control) return false;
  if (control == GetControl(kLongitudeEdit) || control == GetControl(kLatitudeEdit)) {
    ApplyPointEdits();
  } else if (control == GetControl(kAddressEdit)) {
    TakeTypedAddress();
  } else if (control == GetControl(kIconZoomEdit)) {
    ApplyIconZoom();
  }
  return false;
}

// The sub-page has a view of its own, so this page's bitmap knows nothing of the taps made there
// and has to be built again.
void CMapPropertiesPage::OnRefreshPage(int) {
  // Back from the calibration page, which moved the points of the same record.
  m_View.DropZoomedImage();
  if (GetHost()) InvalidateRect(GetHost(), nullptr, TRUE);
}

// ---- Address ------------------------------------------------------------------------------------

void CMapPropertiesPage::TakeAddress(const std::u16string& address) {
  m_Address = address.substr(0, kTextMax - 1);
  m_Map->m_URL.Set(m_Address.c_str());
  StoreChanges();
  // The pictures belong to the old address. With them gone HasImage is false, so no tab paints a
  // picture until one is loaded again.
  if (m_Map->m_Image) m_Map->m_Image->Destroy();
  if (m_Map->m_IconImage) m_Map->m_IconImage->Destroy();
  m_View.DropZoomedImage();
  SetCheck(kStaticCheck, m_Map->m_StaticImage);
  if (GetHost()) InvalidateRect(GetHost(), nullptr, TRUE);
}

// Called when the box loses the focus and again from Apply, so an unchanged text must return
// early: TakeAddress would otherwise throw away pictures that still belong to the address.
void CMapPropertiesPage::TakeTypedAddress() {
  WCHAR text[kTextMax];
  wcscpy(text, m_Address.c_str());
  if (!ReadEditText(kAddressEdit, text) || m_Address == text) return;
  // An empty box leaves the map without an address; anything else must be one the updater may
  // fetch, or it would be listed and only refused later, in the log.
  const std::u16string address = text[0] ? AcceptedMapAddress(text) : std::u16string();
  if (text[0] && address.empty()) {
    LogMessage(u"TakeTypedAddress - not an http, https or ftp address: nothing taken");
    SetControlText(kAddressEdit, m_Address.c_str());
    TellAddressRefused();
    return;
  }
  if (address != m_Address) TakeAddress(address);
}

void CMapPropertiesPage::TellAddressRefused() {
  const SharedString caption = LoadLanguageString(kTextMapAddress, u"Address");
  MessageBoxW(GetWindow(),
              LoadLanguageString(kTextMapAddressNotTaken,
                                 u"A map's address begins with http://, https:// or ftp://.")
                  .GetText(),
              caption.GetText(), MB_OK);
}

void CMapPropertiesPage::CopyURLToClipboard() {
  if (!OpenClipboard(nullptr)) return;
  (void)EmptyClipboard();
  // Bytes, with the terminator: ten characters need 22.
  const size_t bytes = (m_Address.size() + 1) * sizeof(WCHAR);
  // LMEM_FIXED makes the handle the address of the block itself, so memcpy can fill it without a
  // lock.
  HLOCAL copy = LocalAlloc(LMEM_FIXED, bytes);
  if (copy) {
    std::memcpy(copy, m_Address.c_str(), bytes);
    // The clipboard owns the block from here on.
    if (!SetClipboardData(CF_UNICODETEXT, copy)) LocalFree(copy);
  }
  (void)CloseClipboard();
}

void CMapPropertiesPage::PasteURLFromClipboard() {
  if (!m_Map || !OpenClipboard(nullptr)) return;
  HANDLE data = GetClipboardData(CF_UNICODETEXT);
  // Copied before CloseClipboard, because the data belongs to the clipboard and may go once it is
  // closed.
  const std::u16string text = data ? std::u16string(static_cast<LPCWSTR>(data)) : u"";
  (void)CloseClipboard();
  if (text.empty()) return;
  const std::u16string address = AcceptedMapAddress(text.c_str());
  if (address.empty()) {
    LogMessage(u"PasteURLFromClipboard - not an http, https or ftp address: nothing taken");
    TellAddressRefused();
    return;
  }
  if (address == m_Address) return;
  // The box is set as well as the record: left with its old text it would differ from m_Address,
  // and TakeTypedAddress would take the old text back when the box loses the focus or at Apply.
  SetControlText(kAddressEdit, address.c_str());
  TakeAddress(address);
}

// ---- Icon, animation, resizing ------------------------------------------------------------------

void CMapPropertiesPage::ApplyIconCheckBox() {
  m_IconFromImage = GetCheck(kIconCheck);
  m_Map->SetDisplayRadarImage(m_IconFromImage);
  if (m_IconFromImage) {
    (void)MakeIconImage(m_Map, CacheFolder());
  }
  for (int slot : {kIconZoomLabel, kIconZoomEdit, kIconZoomButton}) EnableControl(slot, m_IconFromImage);
}

// Shared by the zoom button, the box losing the focus, a tap on the preview and the page's Apply.
// Without a picture it does nothing, and a typed zoom is not taken.
void CMapPropertiesPage::ApplyIconZoom() {
  if (!m_View.HasImage()) return;
  int zoom = m_IconZoom;
  // 0 is taken for 1, the least zoom.
  const EditNumber read = ReadEditInt(kIconZoomEdit, &zoom, 0, kMaxMapZoom);
  if (read == EditNumber::kChanged) {
    m_IconZoom = zoom == 0 ? kMinMapZoom : zoom;
    m_Map->SetCroppedZoom(m_IconZoom);
  } else if (read == EditNumber::kOutside) {
    RefuseNumber(kIconZoomEdit, Number(m_IconZoom).c_str(), kTextMapZoomRange,
                 u"The icon zoom is 1 to 1000 percent: the number was not taken.");
  }
  // Runs also for an unchanged or refused number, so the icon follows the record as it stands.
  RemakeIcon();
}

void CMapPropertiesPage::RemakeIcon() {
  (void)MakeIconImage(m_Map, CacheFolder());
  if (GetHost()) InvalidateRect(GetHost(), nullptr, TRUE);
}

void CMapPropertiesPage::ApplyAnimateCheckBox() {
  m_Animate = GetCheck(kAnimateCheck);
  for (int slot : {kFramesLabel, kFramesEdit, kRestartButton}) EnableControl(slot, m_Animate);
}

void CMapPropertiesPage::ApplyResizeCheckBox() {
  m_Resize = GetCheck(kResizeCheck);
  m_Map->SetEnableResize(m_Resize);
  for (int slot : {kResizeLabel, kResizeEdit}) EnableControl(slot, m_Resize);
}

// ---- Calibration --------------------------------------------------------------------------------

void CMapPropertiesPage::SelectPoint(int point) {
  NV_VERIFY(point == 1 || point == 2);
  const int radio = point == 1 ? kPoint1Radio : kPoint2Radio;
  // A click that leaves the button unchecked is ignored. The choice of one point only is kept
  // here, by unchecking the other button.
  if (!m_Map || !GetCheck(radio)) return;
  SetCheck(point == 1 ? kPoint2Radio : kPoint1Radio, false);
  // ApplyPointEdits writes to the point that is current when it runs, so typed degrees must have
  // been taken before this line.
  m_View.m_CurrentPoint = point;
  // Back to the whole picture: a zoom equal to m_FittedZoom makes BuildZoomedImage drop the
  // offsets, and a point far from the old one is in sight.
  m_View.m_Zoom = m_View.m_FittedZoom;
  m_View.DropZoomedImage();
  m_View.m_PointLatitude = m_Map->m_Calibration[point - 1].latitude;
  m_View.m_PointLongitude = m_Map->m_Calibration[point - 1].longitude;
  ShowPoint();
  if (GetHost()) {
    InvalidateRect(GetHost(), nullptr, FALSE);
    UpdateWindow(GetHost());
  }
}

void CMapPropertiesPage::ShowPoint() {
  SetControlText(kLatitudeEdit, Degrees(m_View.m_PointLatitude).c_str());
  SetControlText(kLongitudeEdit, Degrees(m_View.m_PointLongitude).c_str());
}

// Typed degrees go to two places: the view's position, which the next tap copies into the point,
// and the point itself. Were only the point changed, a tap would put the old degrees back. Point 2
// is m_Calibration[1].
void CMapPropertiesPage::ApplyPointEdits() {
  if (!m_View.HasImage() || m_View.m_CurrentPoint < 1 || m_View.m_CurrentPoint > 2) return;
  (void)ReadEditDegrees(kLongitudeEdit, &m_View.m_PointLongitude, kMaxLongitude,
                        Degrees(m_View.m_PointLongitude).c_str(), kTextLongitudeRange,
                        u"A longitude is -180 to 180 degrees: the number was not taken.");
  (void)ReadEditDegrees(kLatitudeEdit, &m_View.m_PointLatitude, kMaxLatitude,
                        Degrees(m_View.m_PointLatitude).c_str(), kTextLatitudeRange,
                        u"A latitude is -90 to 90 degrees: the number was not taken.");
  CMapCalibrationPoint& point = m_Map->m_Calibration[m_View.m_CurrentPoint - 1];
  point.latitude = m_View.m_PointLatitude;
  point.longitude = m_View.m_PointLongitude;
}

void CMapPropertiesPage::OpenCalibrationPage() {
  // The sub-page reads the map, the chosen point and its degrees from this page in its
  // InitFromParent.
  if (m_Map) (void)PushSubPage(kParentTitle, kCalibrationTitle, kCalibrationPageType);
}

// ---- Painting and taps --------------------------------------------------------------------------

void CMapPropertiesPage::OnPaint(HWND window, HDC dc) {
  if (window != GetHost() || !m_View.HasImage()) return;
  switch (GetCurrentTab()) {
    case kAddressTab: DrawPreview(dc); break;
    case kIconTab: DrawPreviewWithIcon(dc); break;
    case kCalibrationTab: DrawCalibrationView(dc); break;
    default: break;
  }
}

// The image as large as the host's width allows below the controls, at the bottom of the tab.
void CMapPropertiesPage::DrawPreview(HDC dc) {
  RECT client{};
  GetClientRect(GetHost(), &client);
  const double aspect = m_Map->GetAspect();
  int width = client.right;
  int height = (int)(width * aspect);
  // Content taller than the host sets the bottom, so the picture scrolls with the controls.
  const int bottom = std::max((int)client.bottom, GetTabContentHeight(GetCurrentTab()));
  // In a host 240 wide and 268 high, with controls down to 60 and an aspect of 1.0, a height of
  // 240 would start at 28. It is cut to 208, and the width to 208. The test of the aspect keeps
  // the division from 0.
  if (bottom - height < m_ControlsBottom && aspect > 0.0) {
    height = bottom - m_ControlsBottom;
    width = (int)(height / aspect);
  }
  // Kept in host coordinates with the scrolling taken off, because TapIconPreview compares taps
  // with it.
  m_Preview = RECT{0, bottom - height - GetScrollPosition(), width, 0};
  m_Preview.bottom = m_Preview.top + height;
  if (width > 0 && height > 0) (void)m_Map->DrawScaled(dc, 0, m_Preview.top, width, height);
}

void CMapPropertiesPage::DrawPreviewWithIcon(HDC dc) {
  DrawPreview(dc);
  if (!GetCheck(kIconCheck) || !m_Map->m_IconImage || !m_Map->m_IconImage->IsValid()) return;
  // A size of 0 or less in the record means the icon picture's own size.
  const int width = m_Map->GetIconWidth() > 0 ? m_Map->GetIconWidth() : (int)m_Map->m_IconImage->GetWidth();
  const int height = m_Map->GetIconHeight() > 0 ? m_Map->GetIconHeight() : (int)m_Map->m_IconImage->GetHeight();
  // Scaled in a copy, since Resample without a target changes the picture it is called on.
  CxImage icon;
  if (!icon.Copy(*m_Map->m_IconImage, true, true, true)) return;
  (void)icon.Resample(width, height, 0);
  RECT client{};
  GetClientRect(GetHost(), &client);
  // One pixel is left at the right and bottom for the frame: an icon 32 wide in a host 240 wide
  // starts at 207, and the frame runs from 206 to 239, the last column.
  const int left = client.right - 1 - width;
  const int top = client.bottom - 1 - height;
  (void)icon.Blt(dc, left, top);
  HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_GRAYTEXT));
  HGDIOBJ old = SelectObject(dc, pen);
  const POINT frame[] = {{left - 1, top - 1}, {left + width, top - 1}, {left + width, top + height},
                         {left - 1, top + height}, {left - 1, top - 1}};
  Polyline(dc, frame, 5);
  SelectObject(dc, old);
  DeleteObject(pen);
}

void CMapPropertiesPage::DrawCalibrationView(HDC dc) { m_View.Draw(this, dc, false); }

bool CMapPropertiesPage::OnLButtonDown(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  (void)COptionsPage::OnLButtonDown(window, message, wParam, lParam);
  (void)OnControlSetFocus(window);
  if (window != GetHost() || !m_View.HasImage() || m_View.m_CurrentPoint < 1) return false;
  // The casts keep the sign: coordinates can be negative, and LOWORD alone would make them large.
  const int x = (short)LOWORD(lParam);
  const int y = (short)HIWORD(lParam);
  if (GetCurrentTab() == kIconTab) {
    TapIconPreview(x, y);
  } else if (GetCurrentTab() == kCalibrationTab && m_View.Tap(x, y)) {
    m_View.InvalidateBand(GetHost());
  }
  return false;
}

void CMapPropertiesPage::TapIconPreview(int x, int y) {
  // A zoom still being typed is taken first, so the icon made for the new centre below has it.
  ApplyIconZoom();
  const RECT& p = m_Preview;
  // The open edges also keep an empty preview from reaching the divisions below.
  if (x <= p.left || x >= p.right || y <= p.top || y >= p.bottom) return;
  (void)ShowInputPanel(false);
  m_Map->SetIconSize(BaseOptions().m_DownloadedIconSize, BaseOptions().m_DownloadedIconSize);
  const unsigned width = m_Map->m_Image->GetWidth();
  const unsigned height = m_Map->m_Image->GetHeight();
  // Multiplied before it is divided, or the whole-number quotient would lose the position: 50
  // pixels into a preview 200 wide, on a picture 800 wide, is 50 * 800 / 200 = 200.
  m_Map->SetRadarCropCenterX((int)((unsigned)(x - p.left) * width / (unsigned)(p.right - p.left)));
  m_Map->SetRadarCropCenterY((int)((unsigned)(y - p.top) * height / (unsigned)(p.bottom - p.top)));
  RemakeIcon();
}

// ---- OK -----------------------------------------------------------------------------------------

bool CMapPropertiesPage::Apply() {
  (void)ShowInputPanel(false);
  if (m_Map) {
    // The box with the focus may hold text that no focus change has taken yet, so address and zoom
    // are read again here.
    TakeTypedAddress();
    ApplyIconZoom();
    // The number is read only while its check box is ticked. A refused one is reported and the old
    // one kept, but Apply still returns true; the width below goes the same way.
    int frames = m_FrameCount;
    const EditNumber framesRead =
        m_Animate ? ReadEditInt(kFramesEdit, &frames, 1, kMaxMapFrames) : EditNumber::kUnchanged;
    if (framesRead == EditNumber::kChanged) m_Map->m_AnimateTotalImages = frames;
    if (framesRead == EditNumber::kOutside)
      RefuseNumber(kFramesEdit, Number(m_FrameCount).c_str(), kTextMapFramesRange,
                   u"An animation keeps 1 to 1024 frames: the number was not taken.");
    m_Map->m_Animate = m_Animate;
    int width = m_ResizeWidth;
    const EditNumber widthRead = m_Resize ? ReadEditInt(kResizeEdit, &width, kMinResizeWidth, kMaxResizeWidth)
                                          : EditNumber::kUnchanged;
    if (widthRead == EditNumber::kChanged) m_Map->SetResizeWidth(width);
    if (widthRead == EditNumber::kOutside)
      RefuseNumber(kResizeEdit, Number(m_ResizeWidth).c_str(), kTextMapWidthRange,
                   u"Images are resized to 16 to 4096 pixels: the width was not taken.");
    // Only what the person changed, under the map found by its address.
    StoreChanges();
    if (m_RestartAnimation) ResetAnimateCurrent(m_Map);
  }
  // Taken before the editor hears of it: the editor discards a new map that got no address, and
  // may read its maps again (other objects, maybe other numbers).
  CWeatherForecast* const owner = m_Map ? m_Map->m_Owner : nullptr;
  const std::u16string address = m_Map && !m_Map->m_URL.IsEmpty() ? m_Map->m_URL.GetText() : u"";
  // Let go before the parent is told, as the map may not outlive that call. Only the copied owner
  // and address are used from here on.
  m_Map = nullptr;
  m_View.m_Map = nullptr;
  if (m_ParentPage) m_ParentPage->OnRefreshPage(0);
  // A global map (no owner) is downloaded with the others; a map the editor dropped is gone.
  if (owner && !address.empty()) StartDownloadOfListed(owner, address);
  return true;
}

// Starts the updater for the map if both the location and the map can be given by number. Should
// two maps have the address, the first one is taken.
void CMapPropertiesPage::StartDownloadOfListed(CWeatherForecast* owner,
                                               const std::u16string& address) {
  // The map is found again by its address among the owner's maps as they are now.
  int number = -1;
  CMapImage* map = nullptr;
  for (int i = 0; i < owner->GetMapCount() && !map; ++i) {
    CMapImage* candidate = owner->GetMap(i);
    if (candidate && !candidate->m_URL.IsEmpty() && address == candidate->m_URL.GetText()) {
      map = candidate;
      number = i;
    }
  }
  if (!map) return;
  // The updater takes the location by its number in the list as stored now, found by its code;
  // a number the list does not give an enabled location means every location to it. A map the
  // editor keeps until the location is stored (no key) is not stored, so not downloaded yet.
  const std::u16string code = owner->m_CityCode.IsEmpty() ? u"" : owner->m_CityCode.GetText();
  const int listed = map->GetKeyPath()[0] ? FindStoredCityCode(code.c_str()) : -1;
  // The home location counts as enabled even when its own flag is off.
  const bool enabled =
      owner->m_Enabled || IsSameCityCodeText(ReadStoredHomeCode().c_str(), code.c_str());
  if (listed < 0 || !enabled) {
    LogMessage(u"CMapPropertiesPage - map %d of %s not downloaded: the location is not listed "
               u"or not updated", number, code.c_str());
    return;
  }
  StartDownload(listed, number);
}

void CMapPropertiesPage::StartDownload(int location, int map) {
  std::u16string arguments =
      FormatUpdaterCommandLine(UpdaterSwitch::kManualDownloadMap, UpdaterArguments::kLocation, location);
  // The map's number follows the location's as a further argument: map 1 adds a space and 1.
  arguments += u" " + Number(map);
  const LPCWSTR folder = DataPaths().m_InstallPath.GetText();
  (void)StartUpdaterInFolder(folder ? folder : u"", arguments);
}
