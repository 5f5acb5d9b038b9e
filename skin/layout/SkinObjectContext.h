// What an object is given while its file is read and while it is painted. The reader and the
// painter fill these once per call, so every kind sees the same arguments in the same form.
#pragma once

#include <string>

#include "platform/base/types.h"
#include "platform/draw/gdi.h"
#include "skin/geometry/SkinGeometry.h"

class CSkinLayout;
class CSkinLineReader;
class CTouchTargetList;
class CWeatherForecast;
class CWeatherRecord;
struct SkinPaintRequest;

// Reading one layout file.
struct SkinParseContext {
  // The folder skin-relative names are resolved in (ends with a separator).
  std::u16string skinFolder;
  // The rectangle the skin is read for, the scaling flags, and the reference size: that of the
  // parent of the layout being read (the root's own for the root).
  SkinReference reference;
  // The layout being read, and the one its percentages refer to.
  CSkinLayout* layout = nullptr;
  CSkinLayout* referenceLayout = nullptr;
  // The open file and its line counter, for objects that read child layouts from the lines that
  // follow their own (the conditional object's bodies).
  CSkinLineReader* reader = nullptr;
  int* lineCounter = nullptr;
};

// Shared by a layout and the child layouts it paints: where the next selection group goes, and
// which location the paint started with.
struct SkinFlowRecord {
  int x = -9999;
  int y = -9999;
  bool skipFirst = false;
  CWeatherForecast* startLocation = nullptr;
};

// One object's paint.
struct SkinPaintContext {
  HDC dc = nullptr;
  // Left and top: the origin of object positions; right and bottom: the paint rectangle's.
  RECT origin{};
  RECT* exclusion = nullptr;
  SYSTEMTIME utcNow{};
  SYSTEMTIME localNow{};
  CWeatherForecast* location = nullptr;
  CWeatherRecord* record = nullptr;
  SkinFlowRecord* flow = nullptr;
  bool selected = false;
  bool forecastMode = false;
  bool daylight = true;
  bool hiRes = false;
  CTouchTargetList* targets = nullptr;
  // The object index that key navigation selected (-1 for none): a sub-view of that index is
  // painted highlighted.
  int selectedObject = -1;
  bool debug1 = false;
  bool debug2 = false;
  bool debug3 = false;
  // How an object paints a child layout (a nested window's page, a sub-view, a conditional
  // body): the painter passes its own entry, which sits on a floor above the objects. Null
  // outside a paint.
  void (*paintLayout)(CSkinLayout* layout, const SkinPaintRequest& request) = nullptr;
};
