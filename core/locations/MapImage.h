// CMapImage: one map or radar image source, of a location (key "<location key>\Map<n>") or of
// the global set (key "SOFTWARE\Quelmor\Nimbova\Global\Map<n>"): its image address, its switches,
// the view settings of the map view, two calibration points that tie image pixels to latitude
// and longitude, and the names of its files in the image cache.
//
// Cache file names, in the cache folder unless another folder is given (a "\" between folder
// and name unless the folder is longer than one character and ends with one):
//     location map:  <CityCode>-<index>[-<frame>].jpg, <CityCode>-icon<index>.bmp,
//                    <CityCode>-thumb<index>[-<frame>].bmp
//     global map:    Global<index>[-<frame>].jpg, icon<index>.bmp, thumb<index>[-<frame>].bmp
// Frame 0 (or less) is the plain name. A map with index -1 has no file names.
//
// No lock of its own: the owning location's lock (or the global set's) guards it.
#pragma once

#include <memory>
#include <string>

#include "core/registry/RegValue.h"
#include "core/registry/Registry.h"
#include "core/text/SharedString.h"
#include "platform/base/types.h"
#include "platform/draw/gdi.h"
#include "platform/nvimg/cx_image.h"

class CSettingsFile;
class CWeatherForecast;

// Values of a map key.
#define MAP_VALUE_ENABLE u"Enable"
#define MAP_VALUE_URL u"RadarImageURL"
#define MAP_VALUE_IMAGE_CRC u"ImageCRC"
#define MAP_VALUE_LAST_DOWNLOAD_SIZE u"LastDownloadSize"
#define MAP_VALUE_ANIMATE_CURRENT u"AnimateCurrent"
#define MAP_VALUE_DEFAULT_ADDRESS u"DefaultMapAddress"

// The key of the global maps.
#define NV_GLOBAL_MAPS_KEY NV_REGISTRY_KEY u"\\Global"

// The ranges of a map's numbers, wherever they are read (a page, the registry, a file): a frame
// count is what the image decoder keeps of an animation at most; the icon zoom is percent; the
// resize width is pixels, a size the image library resamples to.
constexpr int kMaxMapFrames = 1024;
constexpr int kMinMapZoom = 1;
constexpr int kMaxMapZoom = 1000;
constexpr int kMinResizeWidth = 16;
constexpr int kMaxResizeWidth = 4096;

struct CMapCalibrationPoint {
  int x;
  int y;
  double latitude;
  // West-positive.
  double longitude;
};

class CMapImage;

// Loads the cached image of the frame (below 0: the current one) into the map's main image; a
// DisplayLandscape above 0 turns it back unless keepOrientation. The image time becomes the
// file's last-write time (all zero when there is no image). False when nothing was loaded.
bool LoadSavedImage(CMapImage* map, LPCWSTR folder, int frame, bool keepOrientation);

class CMapImage {
 public:
  CMapImage();
  ~CMapImage();
  CMapImage(const CMapImage&) = delete;
  CMapImage& operator=(const CMapImage&) = delete;

  // Drops the key path and the owner, empties both images and returns the in-memory state (not
  // the address, index, view, animation or calibration settings) to its start values.
  void Reset();

  // Keeps the owner (null for a global map) and the index, and builds the key path from them.
  void SetRegistryKey(CWeatherForecast* owner, int index);
  // Replaces the key path with a copy; no text gives an empty path.
  void SetKeyPath(LPCWSTR text);
  // "" when there is none.
  LPCWSTR GetKeyPath() const { return m_KeyPath ? m_KeyPath : u""; }

  // Enable (missing or non-zero: on) and the address; true when an address was stored. A map
  // without a stored address keeps the address it had.
  // Each load and save takes the settings program's settings file (the map's key path is then a
  // section of the file); without one the registry is used.
  bool LoadURLAndEnable(CSettingsFile* file = nullptr);
  // False, and the flag off, when the value is missing.
  bool LoadDisplayRadarImage();
  // The view, animation and calibration settings; a known built-in source without a stored
  // calibration gets its built-in one (in memory only). False without a key path.
  bool LoadDisplaySettings(CSettingsFile* file = nullptr);
  // The map view's values (DisplayLandscape, DisplayX, DisplayY, DisplayZoom), written only
  // while the map is stored: under the key of the stored map with this address, while its
  // location is listed (MapImageStore.h). False when they were dropped.
  bool SaveDisplaySettings();
  // Every value of the map into a settings file (its key path is then a section of the file):
  // the address and switch, crop and display settings. The registry's maps are written by
  // MapImageStore.h alone, found by their address. False when a part failed.
  bool SaveToFile(CSettingsFile& file);
  // In memory only: MapImageStore.h stores what changed.
  void SetStaticImage(bool on) { m_StaticImage = on; }
  // False when RadarCropCenterX, RadarCropCenterY or DisplayRadarImage is missing (defaults
  // taken for them).
  bool LoadCropSettings(CSettingsFile* file = nullptr);

  bool IsEnabledWithURL() const { return m_Enable && !m_URL.IsEmpty(); }
  // The address is set and the main image holds a picture.
  [[nodiscard]] bool HasImage() const;
  // Draws the thumbnail file at x, y at its own size; false without a name or when drawing fails.
  bool DrawThumbnail(HDC dc, int x, int y, LPCWSTR folder) const;
  // Draws the downloaded image into the rectangle: a copy resampled to width x height is copied
  // 1:1; when no such copy can be made the image itself is stretched. False when the record
  // holds no image; true otherwise, also when no memory context could be had (nothing drawn).
  bool DrawScaled(HDC dc, int x, int y, int width, int height) const;
  // "AnimateCurrent", or -1 without a key path or value.
  int GetAnimateCurrent() const;

  // The cache file name (see the top of this file); a frame below 0 means the current frame.
  // Empty for a map with index -1, or one whose location's code may not name a file.
  void GetImageFileName(SharedString& out, LPCWSTR folder, LPCWSTR kind, LPCWSTR extension,
                        int frame) const;
  void GetThumbnailFileName(SharedString& out, LPCWSTR folder) const;

  // False when all four coordinates are 0.0 or all four pixel values are 0, when a latitude or
  // longitude is no place on the earth (not finite, or beyond 90 or 180 degrees), and when the
  // two points share an x, a y, a latitude or a longitude (they span no scale in that direction).
  bool IsCalibrated() const;
  // Linear between the calibration points. (-1, -1) when not calibrated, when the pixel lies
  // beyond what a LONG holds, or when a region (with width and height) is given and the point
  // lies outside it; otherwise the point, relative to the region's corner when one is given.
  POINT LatLongToPixel(double latitude, double longitude, const RECT* region) const;
  bool PixelToLatLong(const POINT* point, double* latitude, double* longitude) const;
  // The pixel rectangle of the box (latitude1 < latitude2, longitude1 < longitude2) on a
  // calibrated map: true. Otherwise the whole main image and false; false without a rectangle.
  bool GetRegionForLatLongBox(double latitude1, double longitude1, double latitude2,
                              double longitude2, RECT* rect) const;

  WCHAR* m_KeyPath;
  int m_Index;
  CWeatherForecast* m_Owner;
  CMapCalibrationPoint m_Calibration[2];
  SharedString m_URL;
  // The last loaded or decoded image, and the icon cut from it; null when it could not be made.
  std::unique_ptr<CxImage> m_Image;
  std::unique_ptr<CxImage> m_IconImage;
  bool m_Enable;
  bool m_StaticImage;
  bool m_Animate;
  int m_AnimateTotalImages;

  // The map view's settings: zoom, the image's offset and its turn (0 or 90 degrees).
  [[nodiscard]] double GetDisplayZoom() const { return m_DisplayZoom; }
  void SetDisplayZoom(double zoom) { m_DisplayZoom = zoom; }
  [[nodiscard]] int GetDisplayX() const { return m_DisplayX; }
  void SetDisplayX(int x) { m_DisplayX = x; }
  [[nodiscard]] int GetDisplayY() const { return m_DisplayY; }
  void SetDisplayY(int y) { m_DisplayY = y; }
  // Moves the image's offset by the distances.
  void MoveView(int dx, int dy) {
    m_DisplayX += dx;
    m_DisplayY += dy;
  }
  [[nodiscard]] int GetDisplayLandscape() const { return m_DisplayLandscape; }
  void SetDisplayLandscape(int degrees) { m_DisplayLandscape = degrees; }
  // A map view supplied a calibration of its own; never stored.
  [[nodiscard]] bool IsCalibrationFromView() const { return m_CalibrationFromView; }
  void SetCalibrationFromView(bool on) { m_CalibrationFromView = on; }
  // Height / width of the last loaded image.
  [[nodiscard]] float GetAspect() const { return m_Aspect; }
  void SetAspect(float aspect) { m_Aspect = aspect; }
  // The size of the icon cut from the image.
  [[nodiscard]] int GetIconWidth() const { return m_IconWidth; }
  [[nodiscard]] int GetIconHeight() const { return m_IconHeight; }
  void SetIconSize(int width, int height) {
    m_IconWidth = width;
    m_IconHeight = height;
  }
  // Last-write time of the cached image (UTC); all zero when unknown.
  [[nodiscard]] const SYSTEMTIME& GetImageTime() const { return m_ImageTime; }
  void SetImageTime(const SYSTEMTIME& time) { m_ImageTime = time; }

  // The icon cut from the image: whether the location's display shows it, the centre of the cut
  // (image pixels) and its zoom. In memory; StoreMapChanges (MapImageStore.h) stores them.
  [[nodiscard]] bool GetDisplayRadarImage() const { return m_DisplayRadarImage; }
  void SetDisplayRadarImage(bool on) { m_DisplayRadarImage = on; }
  [[nodiscard]] int GetRadarCropCenterX() const { return m_RadarCropCenterX; }
  void SetRadarCropCenterX(int x) { m_RadarCropCenterX = x; }
  [[nodiscard]] int GetRadarCropCenterY() const { return m_RadarCropCenterY; }
  void SetRadarCropCenterY(int y) { m_RadarCropCenterY = y; }
  [[nodiscard]] int GetCroppedZoom() const { return m_CroppedZoom; }
  void SetCroppedZoom(int zoom) { m_CroppedZoom = zoom; }
  // Added by a template rather than by the user.
  [[nodiscard]] bool IsAutoAdded() const { return m_AutoAdded; }
  void SetAutoAdded(bool on) { m_AutoAdded = on; }
  // The updater's resizing of saved images to a width.
  [[nodiscard]] bool GetEnableResize() const { return m_EnableResize; }
  void SetEnableResize(bool on) { m_EnableResize = on; }
  [[nodiscard]] int GetResizeWidth() const { return m_ResizeWidth; }
  void SetResizeWidth(int width) { m_ResizeWidth = width; }
  // The updater's: bytes of the last download.
  [[nodiscard]] int GetDownloadedLength() const { return m_DownloadedLength; }
  void SetDownloadedLength(int length) { m_DownloadedLength = length; }
  // A default map's address as its server setting last made it ("DefaultMapAddress"): while
  // the stored address is still this one the person has not edited it, and the map follows its
  // setting. Empty for every other map.
  [[nodiscard]] const std::u16string& GetDefaultAddress() const { return m_DefaultAddress; }
  void SetDefaultAddress(const std::u16string& address) { m_DefaultAddress = address; }
  // Set by the updater when this map's image was saved during the current run.
  [[nodiscard]] bool IsDone() const { return m_Done; }
  void SetDone(bool done) { m_Done = done; }

 private:
  // Loads into the map's own image and sets the image's aspect and time with it.
  friend bool LoadSavedImage(CMapImage* map, LPCWSTR folder, int frame, bool keepOrientation);

  double m_DisplayZoom = 1.0;
  int m_DisplayX = 0;
  int m_DisplayY = 0;
  int m_DisplayLandscape = 0;
  bool m_CalibrationFromView = false;
  float m_Aspect = 1.0f;
  int m_IconWidth = 0;
  int m_IconHeight = 0;
  SYSTEMTIME m_ImageTime = {};
  bool m_Done = false;
  int m_RadarCropCenterX = 0;
  int m_RadarCropCenterY = 0;
  int m_CroppedZoom = 100;
  bool m_DisplayRadarImage = false;
  bool m_AutoAdded = false;
  int m_DownloadedLength = 0;
  bool m_EnableResize = false;
  int m_ResizeWidth = 240;
  std::u16string m_DefaultAddress;

  // The registry writers under a key the caller found for the map by its address (or a settings
  // file's section): no other code may write a map by the number it had when loaded.
  friend struct CMapKeyWrites;
  bool SaveURLAndEnable(CSettingsFile* file, LPCWSTR key);
  bool SaveCropSettings(CSettingsFile* file, LPCWSTR key);
  // keepDefaults writes calibration values at their defaults too (always so into a file).
  bool SaveDisplayValues(CSettingsFile* file, LPCWSTR key, bool keepDefaults);
  bool SaveWhole(CSettingsFile* file, LPCWSTR key);

  CRegDwordValue m_CalXValue[2];
  CRegDwordValue m_CalYValue[2];
  CRegDoubleValue m_CalLatValue[2];
  CRegDoubleValue m_CalLongValue[2];
};
