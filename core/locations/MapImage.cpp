/*
 * Loads and saves the settings of one map, names its image files and converts between coordinates
 * and pixels by two calibration points. SetRegistryKey comes first: the key path, index and owner
 * it sets decide where settings are read and what the files are called. LoadURLAndEnable belongs
 * before LoadDisplaySettings, which looks up a built-in calibration by the address. Loading takes
 * a settings file or the registry through CRegKeyReader, while SaveWhole and its parts write under
 * a key handed in by the caller. The conversions all depend on IsCalibrated, and LoadSavedImage
 * fills the picture whose size serves as the fallback region.
 */
#include "core/locations/MapImage.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "core/base/FileHelpers.h"
#include "core/base/ProgramEnvironment.h"
#include "core/drawing/AlphaImage.h"
#include "core/locations/MapImageStore.h"
#include "core/locations/WeatherForecast.h"
#include "core/log/DebugLog.h"
#include "core/registry/RegKeyReader.h"
#include "core/registry/Registry.h"
#include "core/settings/BaseOptions.h"
#include "core/signalling/Signalling.h"
#include "core/text/TextHelpers.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"

namespace {

// Built-in sources whose images are known maps: without a stored calibration they get this one.
struct BuiltInCalibration {
  const WCHAR* url;
  CMapCalibrationPoint point1;
  CMapCalibrationPoint point2;
};

// A point is pixel x, pixel y, latitude, longitude. Longitudes here count positive to the west:
// Chiang Mai, about 99 degrees east, has -98.97. A point added with the usual sign would mirror
// its map.
const BuiltInCalibration kBuiltInCalibrations[] = {
    // National rain-radar chart of the United Kingdom.
    {u"http://www.metoffice.gov.uk/weather/charts/uk/uk_rain_$YY$MM$DD$(HH-1).jpg",
     {362, 419, 50.918378, -0.971356},
     {164, 213, 55.684435, 6.497059}},
    // Weather radar of Chiang Mai.
    {u"http://weather.tmd.go.th/radar/cmi/cmi240_latest.gif",
     {255, 256, 18.77149, -98.97246},
     {382, 77, 20.355332, -100.081376}},
    // Weather radar of Sydney.
    {u"http://www.bom.gov.au/radar/IDR033.gif",
     {316, 191, -33.943987, -151.174674},
     {244, 114, -33.602325, -150.782638}},
};

// A number of the map read for its range: one outside it (a frame count of 2^31, which the
// console would decode frame by frame) is read as missing, the default.
int ReadInt(CRegKeyReader& reader, LPCWSTR name, int lowest, int highest, int defaultValue) {
  DWORD value = 0;
  if (!reader.ReadDword(name, &value)) return defaultValue;
  // The range is tested after the cast, so a stored 0xFFFFFFFF counts as -1: DisplayX keeps it,
  // while AnimateTotalImages, which starts at 1, takes its default of 8.
  const int read = (int)value;
  return read >= lowest && read <= highest ? read : defaultValue;
}

bool ReadFlag(CRegKeyReader& reader, LPCWSTR name) {
  DWORD value = 0;
  // A missing value reads as false, unlike the enable value in LoadURLAndEnable, which is on when
  // missing.
  return reader.ReadDword(name, &value) && value != 0;
}

}  // namespace

// The index of -1 marks a map not yet placed: GetImageFileName gives an empty name until
// SetRegistryKey sets another.
CMapImage::CMapImage()
    : m_KeyPath(nullptr),
      m_Index(-1),
      m_Owner(nullptr),
      m_Calibration(),
      m_Image(new CxImage()),
      m_IconImage(new CxImage()),
      m_Enable(false),
      m_StaticImage(false),
      m_Animate(false),
      m_AnimateTotalImages(8),
      m_IconWidth(BaseOptions().m_DownloadedIconSize),
      m_IconHeight(BaseOptions().m_DownloadedIconSize) {
  // The two calibration points' value names. Every location's maps are made on every load: the
  // names written out, where the general formatter cost more than the rest of the map.
  static const LPCWSTR kCalX[2] = {u"CalX1", u"CalX2"};
  static const LPCWSTR kCalY[2] = {u"CalY1", u"CalY2"};
  static const LPCWSTR kCalLat[2] = {u"CalLat1", u"CalLat2"};
  static const LPCWSTR kCalLong[2] = {u"CalLong1", u"CalLong2"};
  for (int i = 0; i < 2; ++i) {
    m_CalXValue[i].SetName(kCalX[i]);
    m_CalYValue[i].SetName(kCalY[i]);
    m_CalLatValue[i].SetName(kCalLat[i]);
    m_CalLongValue[i].SetName(kCalLong[i]);
  }
}

CMapImage::~CMapImage() {
  // Reset leaves the value names and the address alone, since a map can be used again after it;
  // they are released here.
  Reset();
  for (int i = 0; i < 2; ++i) {
    m_CalXValue[i].FreeName();
    m_CalYValue[i].FreeName();
    m_CalLatValue[i].FreeName();
    m_CalLongValue[i].FreeName();
  }
  m_URL.Release();
}

// Empties the pictures and detaches the map from its key and owner, but keeps the address, the
// index and the calibration. With the owner gone and the index kept, file names would be those of
// a global map, so SetRegistryKey must run again before the map is used.
void CMapImage::Reset() {
  if (m_Image) m_Image->Destroy();
  if (m_IconImage) m_IconImage->Destroy();
  m_Aspect = 1.0f;
  m_CroppedZoom = 100;
  m_IconWidth = BaseOptions().m_DownloadedIconSize;
  m_IconHeight = BaseOptions().m_DownloadedIconSize;
  delete[] m_KeyPath;
  m_KeyPath = nullptr;
  m_Owner = nullptr;
  m_DisplayRadarImage = false;
  m_Enable = false;
  m_ImageTime = SYSTEMTIME();
}

void CMapImage::SetRegistryKey(CWeatherForecast* owner, int index) {
  m_Index = index;
  // The pointer is kept and its city code is read later for file names, so the owner must outlive
  // the map or the map be reset first. A null owner makes this a global map.
  m_Owner = owner;
  WCHAR path[256];
  swprintf(path, 256, u"%s\\Map%d", owner ? owner->GetRegistryKey() : NV_GLOBAL_MAPS_KEY, index);
  SetKeyPath(path);
}

void CMapImage::SetKeyPath(LPCWSTR text) {
  // The old path is freed before the text is read, so the text must not point into the map's own
  // key path. A null text leaves an empty path, not a null one.
  delete[] m_KeyPath;
  m_KeyPath = nullptr;
  const size_t length = text ? wcslen(text) : 0;
  m_KeyPath = new WCHAR[length + 1];
  if (text)
    wcscpy(m_KeyPath, text);
  else
    m_KeyPath[0] = 0;
}

bool CMapImage::LoadURLAndEnable(CSettingsFile* file) {
  const LPCWSTR key = GetKeyPath();
  CRegKeyReader reader(file, key[0] ? key : nullptr);
  DWORD enable = 0;
  // A map with no stored enable value is on. The flag is set before the address is looked up, so
  // it holds even when the method returns false.
  m_Enable = !reader.ReadDword(MAP_VALUE_ENABLE, &enable) || enable != 0;
  const std::optional<std::u16string> url = reader.ReadString(MAP_VALUE_URL);
  // False means that no address is stored; m_URL then keeps the text it had.
  if (!url) return false;
  m_URL.Set(url->c_str());
  return true;
}

bool CMapImage::LoadDisplayRadarImage() {
  DWORD value = 0;
  // The result tells a missing value from a stored 0, though both leave the flag false.
  if (!RegReadDword(HKEY_CURRENT_USER, GetKeyPath(), u"DisplayRadarImage", &value)) {
    m_DisplayRadarImage = false;
    return false;
  }
  m_DisplayRadarImage = value != 0;
  return true;
}

namespace {

void LoadCoordinate(CRegKeyReader& reader, const CRegDoubleValue& value, double* coordinate) {
  bool defaultUsed = false;
  if (value.Load(reader, coordinate, &defaultUsed) || defaultUsed) return;
  // A stored text that is no number keeps the coordinate; one that is a number too large for a
  // double ("1e400") is no place, and the map must not count as calibrated with what it had.
  const std::optional<std::u16string> text = reader.ReadString(value.GetName());
  if (!text) return;
  constexpr double kMost = std::numeric_limits<double>::max();
  double read = 0.0;
  // Text such as "abc" scans as kNone and changes nothing. The NaN given to a number out of range
  // makes IsPlace refuse the point, and SaveDisplayValues skips it, so the stored text is not
  // overwritten.
  if (ScanRealNumber(text->c_str(), -kMost, kMost, &read) != NumberRead::kNone)
    *coordinate = std::numeric_limits<double>::quiet_NaN();
}

}  // namespace

bool CMapImage::LoadDisplaySettings(CSettingsFile* file) {
  const LPCWSTR key = GetKeyPath();
  if (!key[0]) return false;
  // Most of these values are usually not stored: the key's values are taken in one pass.
  CRegKeyReader reader(file, key, true);

  m_DisplayLandscape = ReadInt(reader, u"DisplayLandscape", INT_MIN, INT_MAX, 0);
  m_DisplayX = ReadInt(reader, u"DisplayX", INT_MIN, INT_MAX, 0);
  m_DisplayY = ReadInt(reader, u"DisplayY", INT_MIN, INT_MAX, 0);
  // Set first, so a zoom that is missing or does not parse leaves 1.0 and not the value of an
  // earlier load.
  m_DisplayZoom = 1.0;
  if (const std::optional<std::u16string> zoom = reader.ReadString(u"DisplayZoom")) {
    double value = 0.0;
    if (ParseDouble(zoom->c_str(), &value)) m_DisplayZoom = value;
  }
  m_Animate = ReadFlag(reader, u"Animate");
  m_AnimateTotalImages = ReadInt(reader, u"AnimateTotalImages", 1, kMaxMapFrames, 8);
  m_StaticImage = ReadFlag(reader, u"StaticImage");
  m_AutoAdded = ReadFlag(reader, u"AutoAdded");
  m_DefaultAddress = reader.ReadString(MAP_VALUE_DEFAULT_ADDRESS).value_or(u"");
  // Only the programs that make or edit the saved images use the resizing.
  if (GetSignallingProgram() == NVProgram_NVUpdater ||
      GetSignallingProgram() == NVProgram_Skytune) {
    m_EnableResize = ReadFlag(reader, u"EnableResize");
    m_ResizeWidth = ReadInt(reader, u"ResizeWidth", kMinResizeWidth, kMaxResizeWidth, 240);
  }

  // A calibration value not stored reads as its default, which marks the map uncalibrated.
  for (int i = 0; i < 2; ++i) {
    (void)m_CalXValue[i].Load(reader, &m_Calibration[i].x);
    (void)m_CalYValue[i].Load(reader, &m_Calibration[i].y);
    LoadCoordinate(reader, m_CalLatValue[i], &m_Calibration[i].latitude);
    LoadCoordinate(reader, m_CalLongValue[i], &m_Calibration[i].longitude);
  }

  // Placed after the stored values are read, so a complete stored calibration wins over the
  // built-in one.
  if (!IsCalibrated() && !m_URL.IsEmpty()) {
    for (const BuiltInCalibration& builtIn : kBuiltInCalibrations) {
      // The whole address must match, case and $ placeholders included; it is compared as stored,
      // before any date is filled in.
      if (wcscmp(m_URL.GetText(), builtIn.url) != 0) continue;
      m_Calibration[0] = builtIn.point1;
      m_Calibration[1] = builtIn.point2;
      break;
    }
  }
  return true;
}

bool CMapImage::SaveDisplaySettings() {
  if (!GetKeyPath()[0]) return false;
  // Just the four view values are written, so the map's other stored settings stay as they are.
  // The key used is the one WriteStoredMap passes in, not m_KeyPath.
  return WriteStoredMap(*this, u"SaveDisplaySettings", [this](LPCWSTR key) {
    bool ok = RegWriteUserDword(nullptr, key, u"DisplayLandscape", (DWORD)m_DisplayLandscape);
    // The write stands left of the && so that it runs even after an earlier one failed; the
    // failure still reaches the result. The other save methods here rely on the same order.
    ok = RegWriteUserDword(nullptr, key, u"DisplayX", (DWORD)m_DisplayX) && ok;
    ok = RegWriteUserDword(nullptr, key, u"DisplayY", (DWORD)m_DisplayY) && ok;
    WCHAR zoom[64];
    swprintf(zoom, 64, u"%lf", m_DisplayZoom);
    return RegWriteUserString(nullptr, key, u"DisplayZoom", zoom) && ok;
  });
}

int CMapImage::GetAnimateCurrent() const {
  const LPCWSTR key = GetKeyPath();
  if (!key[0]) return -1;
  DWORD value = 0;
  // Read from the registry at the time of the call and not held in the map, so a frame number
  // stored since loading is seen. -1 stands for no key or no stored frame.
  return RegReadDword(HKEY_CURRENT_USER, key, MAP_VALUE_ANIMATE_CURRENT, &value) ? (int)value : -1;
}

void CMapImage::GetImageFileName(SharedString& out, LPCWSTR folder, LPCWSTR kind, LPCWSTR extension,
                                 int frame) const {
  // Emptied first, so that each early return leaves an empty name, which callers take as "no
  // file".
  out.Release();
  if (m_Index == -1 || !extension) return;
  // The code becomes part of a file path, so one that fails the check gets no name.
  if (m_Owner && !IsSafeLocationCode(m_Owner->m_CityCode)) return;
  // A negative frame asks for the current one. That may be -1 again when none is stored, and then
  // gives the same name as frame 0, without a frame number.
  if (frame < 0) frame = GetAnimateCurrent();

  if (!folder) folder = DataPaths().m_CachePath.GetText();
  const size_t folderLength = wcslen(folder);
  const LPCWSTR separator = (folderLength > 1 && folder[folderLength - 1] == u'\\') ? u"" : u"\\";
  const bool hasKind = kind && kind[0];

  // For a code ABC and index 2, frame 0 gives "ABC-2.jpg" and frame 3 "ABC-2-3.jpg"; with the kind
  // "thumb" they are "ABC-thumb2.bmp" and "ABC-thumb2-3.bmp".
  if (m_Owner) {
    const LPCWSTR code = m_Owner->m_CityCode.GetText();
    if (!hasKind && frame <= 0)
      out.Format(u"%s%s%s-%d.%s", folder, separator, code, m_Index, extension);
    else if (!hasKind)
      out.Format(u"%s%s%s-%d-%d.%s", folder, separator, code, m_Index, frame, extension);
    else if (frame <= 0)
      out.Format(u"%s%s%s-%s%d.%s", folder, separator, code, kind, m_Index, extension);
    else
      out.Format(u"%s%s%s-%s%d-%d.%s", folder, separator, code, kind, m_Index, frame, extension);
  } else {
    // Without an owner the kind takes the place of "Global": "Global2.jpg" but "thumb2.bmp".
    const LPCWSTR prefix = hasKind ? kind : u"Global";
    if (frame <= 0)
      out.Format(u"%s%s%s%d.%s", folder, separator, prefix, m_Index, extension);
    else
      out.Format(u"%s%s%s%d-%d.%s", folder, separator, prefix, m_Index, frame, extension);
  }
}

void CMapImage::GetThumbnailFileName(SharedString& out, LPCWSTR folder) const {
  // The frame of -1 makes this the thumbnail of the current animation frame.
  GetImageFileName(out, folder, u"thumb", u"bmp", -1);
}

namespace {

// Calibration values come from the registry, a settings file or a map view; a point that is no
// place on the earth (an infinite longitude read from "1e400", say) calibrates nothing.
bool IsPlace(const CMapCalibrationPoint& point) {
  // The limits themselves count as places. The finite test also turns away the NaN that
  // LoadCoordinate leaves for a number too large.
  return std::isfinite(point.latitude) && std::isfinite(point.longitude) &&
         std::fabs(point.latitude) <= 90.0 && std::fabs(point.longitude) <= 180.0;
}

// A converted pixel that a LONG cannot hold (a place far off a map of great scale) is off the
// map; the cast alone would be undefined.
bool ToPixel(double value, LONG* pixel) {
  // The limits lie one beyond the LONG range because the cast drops the fraction: 2147483647.9
  // becomes 2147483647 and fits, 2147483648.0 does not. A NaN fails both comparisons and is
  // refused too.
  if (!(value > (double)INT32_MIN - 1.0 && value < (double)INT32_MAX + 1.0)) return false;
  *pixel = (LONG)value;
  return true;
}

}  // namespace

bool CMapImage::IsCalibrated() const {
  const CMapCalibrationPoint& a = m_Calibration[0];
  const CMapCalibrationPoint& b = m_Calibration[1];
  if (!IsPlace(a) || !IsPlace(b)) return false;
  if (a.latitude == 0.0 && a.longitude == 0.0 && b.latitude == 0.0 && b.longitude == 0.0)
    return false;
  if (a.x == 0 && a.y == 0 && b.x == 0 && b.y == 0) return false;
  // Two points on one meridian, one parallel or one pixel row or column give no scale: the
  // conversions would divide by zero.
  if (a.x == b.x || a.y == b.y || a.latitude == b.latitude || a.longitude == b.longitude)
    return false;
  return true;
}

// A picture still in memory does not count once the address is empty.
bool CMapImage::HasImage() const { return !m_URL.IsEmpty() && m_Image && m_Image->IsValid(); }

bool CMapImage::DrawThumbnail(HDC dc, int x, int y, LPCWSTR folder) const {
  SharedString name;
  GetThumbnailFileName(name, folder);
  if (name.IsEmpty()) return false;
  CAlphaImage image;
  return SUCCEEDED(DrawImageFile(&image, name, dc, x, y));
}

bool CMapImage::GetRegionForLatLongBox(double latitude1, double longitude1, double latitude2,
                                       double longitude2, RECT* rect) const {
  if (!rect || !m_Image) return false;
  // Corner 1 must have the smaller latitude and longitude; a box given the other way round, or
  // without extent, gets the whole image.
  if (IsCalibrated() && latitude1 < latitude2 && longitude1 < longitude2) {
    // The null region asks for pixels of the whole map without clipping, so the rectangle may
    // reach beyond the image.
    const POINT a = LatLongToPixel(latitude1, longitude1, nullptr);
    const POINT b = LatLongToPixel(latitude2, longitude2, nullptr);
    // Sorting is needed because pixels can run against the coordinates: rows grow downwards while
    // latitude grows upwards, and on the built-in maps a larger longitude lies further left.
    rect->left = a.x < b.x ? a.x : b.x;
    rect->right = a.x < b.x ? b.x : a.x;
    rect->top = a.y < b.y ? a.y : b.y;
    rect->bottom = a.y < b.y ? b.y : a.y;
    return true;
  }
  // The caller still gets a usable rectangle, the whole image; the false result says that it is
  // not the box asked for. With a null rect or no image nothing is filled in.
  rect->left = 0;
  rect->top = 0;
  rect->right = (LONG)m_Image->GetWidth();
  rect->bottom = (LONG)m_Image->GetHeight();
  return false;
}

bool LoadSavedImage(CMapImage* map, LPCWSTR folder, int frame, bool keepOrientation) {
  if (!map || !map->m_Image) return false;
  SharedString name;
  map->GetImageFileName(name, folder, nullptr, u"jpg", frame);
  if (name.IsEmpty()) return false;
  CxImage& image = *map->m_Image;
  if (FileExists(name) && image.Load(name, CXIMAGE_FORMAT_UNKNOWN)) {
    // The picture is turned back by the stored angle unless the caller wants it as saved. This
    // comes before the aspect is taken, as a quarter turn swaps width and height.
    if (!keepOrientation && map->m_DisplayLandscape > 0)
      (void)image.Rotate((float)-map->m_DisplayLandscape);
    if (image.GetWidth() > 0) map->m_Aspect = (float)image.GetHeight() / (float)image.GetWidth();
    LogMessage(u"LoadSavedImage - loaded %d x %d", (int)image.GetHeight(), (int)image.GetWidth());
    if (!GetFileTimeAsSystemTime(name, &map->m_ImageTime)) map->m_ImageTime = SYSTEMTIME();
    return true;
  }
  // A zero time marks that no saved image was loaded, so the time of an earlier picture does not
  // linger.
  map->m_ImageTime = SYSTEMTIME();
  return false;
}

POINT CMapImage::LatLongToPixel(double latitude, double longitude, const RECT* region) const {
  POINT none = {-1, -1};
  if (!IsCalibrated()) return none;
  const CMapCalibrationPoint& a = m_Calibration[0];
  const CMapCalibrationPoint& b = m_Calibration[1];
  // Pixel differences in double: two ints far apart overflow an int.
  POINT p;
  // Each axis is a straight line through the two points. On the Sydney map a longitude halfway
  // between them gives (244 - 316) * 0.5 + 316 + 0.5 = 280.5, so pixel 280; the added 0.5 makes
  // the truncating cast round to nearest for positive pixels.
  if (!ToPixel(
          ((double)b.x - a.x) * (longitude - a.longitude) / (b.longitude - a.longitude) + a.x + 0.5,
          &p.x) ||
      !ToPixel(
          ((double)b.y - a.y) * (latitude - a.latitude) / (b.latitude - a.latitude) + a.y + 0.5,
          &p.y))
    return none;
  // A null or empty region means no clipping: the pixel is returned as it is, even when it lies
  // outside the picture.
  if (!region || region->top == region->bottom || region->left == region->right) return p;
  // All four edges belong to the region. The result counts from its corner: pixel 130 in a region
  // starting at 100 becomes 30.
  if (p.x >= region->left && p.x <= region->right && p.y >= region->top && p.y <= region->bottom) {
    p.x -= region->left;
    p.y -= region->top;
    return p;
  }
  return none;
}

bool CMapImage::PixelToLatLong(const POINT* point, double* latitude, double* longitude) const {
  if (!point || !IsCalibrated()) return false;
  const CMapCalibrationPoint& a = m_Calibration[0];
  const CMapCalibrationPoint& b = m_Calibration[1];
  // The inverse of LatLongToPixel without its half pixel: on the Sydney map x = 280 gives 0.5 *
  // 0.392036 - 151.174674 = -150.978656. Either output may be null when the caller needs just one,
  // and a pixel outside the image is extrapolated.
  if (longitude)
    *longitude =
        ((double)point->x - a.x) * (b.longitude - a.longitude) / ((double)b.x - a.x) + a.longitude;
  if (latitude)
    *latitude =
        ((double)point->y - a.y) * (b.latitude - a.latitude) / ((double)b.y - a.y) + a.latitude;
  return true;
}

// ---- Writes under a key the caller found (MapImageStore.cpp), or into a settings file -------

namespace {

// The crop settings' values when a map has none stored.
const int kDefaultCropCenter = 30;
const int kDefaultCroppedZoom = 100;

[[nodiscard]] bool WriteDword(LPCWSTR key, LPCWSTR name, int value, CSettingsFile* file = nullptr) {
  // A negative number is stored as its DWORD pattern and comes back through the (int) cast at
  // loading, so -5 survives the round trip.
  return RegWriteUserDword(file, key, name, (DWORD)value);
}

[[nodiscard]] bool WriteDouble(LPCWSTR key, LPCWSTR name, double value,
                               CSettingsFile* file = nullptr) {
  WCHAR text[64];
  // %lf keeps six decimals: 18.77149 is stored as "18.771490", and finer digits are lost on
  // saving.
  swprintf(text, 64, u"%lf", value);
  return RegWriteUserString(file, key, name, text);
}

}  // namespace

bool CMapImage::SaveURLAndEnable(CSettingsFile* file, LPCWSTR key) {
  if (!key || !key[0]) return false;
  bool ok = true;
  // An empty address is not written, so one already stored under the key stays; the enable value
  // is written either way.
  if (!m_URL.IsEmpty()) ok = RegWriteUserString(file, key, MAP_VALUE_URL, m_URL.GetText());
  return WriteDword(key, MAP_VALUE_ENABLE, m_Enable ? 1 : 0, file) && ok;
}

bool CMapImage::SaveCropSettings(CSettingsFile* file, LPCWSTR key) {
  if (!key || !key[0]) return false;
  bool ok = WriteDword(key, u"RadarCropCenterX", m_RadarCropCenterX, file);
  ok = WriteDword(key, u"RadarCropCenterY", m_RadarCropCenterY, file) && ok;
  ok = WriteDword(key, u"DisplayRadarImage", m_DisplayRadarImage ? 1 : 0, file) && ok;
  ok = WriteDword(key, u"CroppedZoom", m_CroppedZoom, file) && ok;
  return ok;
}

bool CMapImage::LoadCropSettings(CSettingsFile* file) {
  const LPCWSTR key = GetKeyPath();
  CRegKeyReader reader(file, key[0] ? key : nullptr);
  DWORD value = 0;
  bool all = true;
  // Values are replaced by their defaults one at a time: a missing centre X does not discard a
  // stored centre Y, but makes the result false.
  if (reader.ReadDword(u"RadarCropCenterX", &value)) {
    m_RadarCropCenterX = (int)value;
  } else {
    m_RadarCropCenterX = kDefaultCropCenter;
    all = false;
  }
  if (reader.ReadDword(u"RadarCropCenterY", &value)) {
    m_RadarCropCenterY = (int)value;
  } else {
    m_RadarCropCenterY = kDefaultCropCenter;
    all = false;
  }
  if (reader.ReadDword(u"DisplayRadarImage", &value)) {
    m_DisplayRadarImage = value != 0;
  } else {
    m_DisplayRadarImage = false;
    all = false;
  }
  // The zoom does not affect the result: missing or out of range, it reads as 100 and the method
  // can still return true.
  m_CroppedZoom = ReadInt(reader, u"CroppedZoom", kMinMapZoom, kMaxMapZoom, kDefaultCroppedZoom);
  return all;
}

bool CMapImage::SaveToFile(CSettingsFile& file) { return SaveWhole(&file, GetKeyPath()); }

bool CMapImage::SaveWhole(CSettingsFile* file, LPCWSTR key) {
  bool ok = SaveURLAndEnable(file, key);
  ok = SaveCropSettings(file, key) && ok;
  // A settings file gets the calibration values even at their defaults, so that the file is
  // complete by itself; in the registry they are removed. All three parts are attempted even when
  // one fails.
  return SaveDisplayValues(file, key, file != nullptr) && ok;
}

bool CMapImage::SaveDisplayValues(CSettingsFile* file, LPCWSTR key, bool keepDefaults) {
  if (!key || !key[0]) return false;
  bool ok = WriteDword(key, u"DisplayLandscape", m_DisplayLandscape, file);
  ok = WriteDword(key, u"DisplayX", m_DisplayX, file) && ok;
  ok = WriteDword(key, u"DisplayY", m_DisplayY, file) && ok;
  ok = WriteDouble(key, u"DisplayZoom", m_DisplayZoom, file) && ok;
  ok = WriteDword(key, u"Animate", m_Animate ? 1 : 0, file) && ok;
  // A map that is not animated leaves the stored frame count untouched, so the count is still
  // there when animation is switched on again.
  if (m_Animate) ok = WriteDword(key, u"AnimateTotalImages", m_AnimateTotalImages, file) && ok;
  ok = WriteDword(key, u"StaticImage", m_StaticImage ? 1 : 0, file) && ok;
  ok = WriteDword(key, u"AutoAdded", m_AutoAdded ? 1 : 0, file) && ok;
  if (!m_DefaultAddress.empty())
    ok = RegWriteUserString(file, key, MAP_VALUE_DEFAULT_ADDRESS, m_DefaultAddress.c_str()) && ok;
  ok = WriteDword(key, u"EnableResize", m_EnableResize ? 1 : 0, file) && ok;
  ok = WriteDword(key, u"ResizeWidth", m_ResizeWidth, file) && ok;
  for (int i = 0; i < 2; ++i) {
    // Calibration values at their defaults are left out of the registry (a file gets them all);
    // a delete with nothing to delete is no failure.
    const struct {
      const CRegDwordValue* value;
      int number;
    } dwords[2] = {{&m_CalXValue[i], m_Calibration[i].x}, {&m_CalYValue[i], m_Calibration[i].y}};
    for (const auto& d : dwords) {
      if (!d.value->GetName()) continue;
      // With keepDefaults false the value is cleared in the registry, whatever file was passed.
      // SaveWhole passes false just when there is no file, and another caller has to keep to that.
      if (!keepDefaults && d.number == d.value->GetDefault())
        ok = RegClearValue(HKEY_CURRENT_USER, key, d.value->GetName()) && ok;
      else
        ok = WriteDword(key, d.value->GetName(), d.number, file) && ok;
    }
    const struct {
      const CRegDoubleValue* value;
      double number;
    } doubles[2] = {{&m_CalLatValue[i], m_Calibration[i].latitude},
                    {&m_CalLongValue[i], m_Calibration[i].longitude}};
    for (const auto& d : doubles) {
      // A coordinate refused at loading (a number beyond a double) keeps its stored text.
      if (!d.value->GetName() || !std::isfinite(d.number)) continue;
      // Clearing also removes a coordinate stored by an earlier calibration, so a map set back to
      // its defaults does not load the old point again.
      if (!keepDefaults && d.number == d.value->GetDefault())
        ok = RegClearValue(HKEY_CURRENT_USER, key, d.value->GetName()) && ok;
      else
        ok = WriteDouble(key, d.value->GetName(), d.number, file) && ok;
    }
  }
  return ok;
}
