// What a paint of one layout is given: the console's and the item's views fill one for a root
// layout, and objects that hold child layouts (nested window pages, sub-views, conditional
// bodies) derive one from their own paint. It sits on the layout floor so that those objects
// can ask for a child's paint without knowing the painter above them.
#pragma once

#include "platform/base/types.h"
#include "platform/draw/gdi.h"
#include "skin/layout/SkinObjectContext.h"

class CTouchTargetList;
class CWeatherForecast;
class CWeatherRecord;

struct SkinPaintRequest {
  HDC dc = nullptr;
  RECT rect{};
  // Shared by the whole paint; objects overlapping it are not painted (the console passes its
  // paint rectangle).
  RECT* exclusion = nullptr;
  bool selected = false;
  bool hiRes = false;
  bool daylight = true;
  // The present time at the location; the location's clock when null.
  const SYSTEMTIME* localTime = nullptr;
  CWeatherForecast* location = nullptr;
  // The record to show; chosen by the painter when null.
  CWeatherRecord* record = nullptr;
  // Shared with the parent layouts; a fresh one when null.
  SkinFlowRecord* flow = nullptr;
  CTouchTargetList* targets = nullptr;
  // The object index that key navigation selected (-1 for none): a sub-view of that index is
  // painted highlighted.
  int selectedObject = -1;
  bool debug1 = false;
  bool debug2 = false;
  bool debug3 = false;
};

// A child layout painted by an object (nested window page, sub-view, conditional body) shares
// its parent's paint: the same DC, exclusion, clocks, location, record, flow and targets, into
// `rect`, highlighted when `selected`.
[[nodiscard]] SkinPaintRequest ChildPaintRequest(const SkinPaintContext& context, const RECT& rect,
                                                 bool selected);

// A flow of its own for a child layout that lays out from its own corner (a nested window's
// page, a sub-view): shared, the child's rectangle would stay in the parent's flow, and the
// parent's next select-current object would then start its own objects from there instead of
// where their geometry puts them. It keeps the location the paint started with.
[[nodiscard]] SkinFlowRecord OwnFlowRecord(const SkinPaintContext& context);
