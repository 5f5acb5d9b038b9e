// A child layout's paint request, derived from the paint of the object that holds it.
#include "skin/layout/SkinPaintRequest.h"

// Hands a parent's paint down to a child layout: ChildPaintRequest copies the shared pointers and
// flags, and OwnFlowRecord gives a caller a separate flow to put in place of the parent's. The
// request points into the context, so the context must outlive it.
SkinPaintRequest ChildPaintRequest(const SkinPaintContext& context, const RECT& rect, bool selected) {
  SkinPaintRequest request;
  request.dc = context.dc;
  request.rect = rect;
  request.exclusion = context.exclusion;
  request.selected = selected;
  request.hiRes = context.hiRes;
  request.daylight = context.daylight;
  request.localTime = &context.localNow;
  request.location = context.location;
  request.record = context.record;
  request.flow = context.flow;
  request.targets = context.targets;
  request.selectedObject = context.selectedObject;
  request.debug1 = context.debug1;
  request.debug2 = context.debug2;
  request.debug3 = context.debug3;
  return request;
}

SkinFlowRecord OwnFlowRecord(const SkinPaintContext& context) {
  SkinFlowRecord flow;
  // Without a parent flow, the context's location is the starting one; x, y and skipFirst keep
  // their defaults.
  flow.startLocation = context.flow ? context.flow->startLocation : context.location;
  return flow;
}
