// The entry of a paint: locks, the placeholder pages, reloading a root layout whose view
// changed, then the painter's walk.
#include "skin/paint/DisplayCustomView.h"

#include "core/locations/LocationListLock.h"
#include "core/log/DebugLog.h"
#include "core/signalling/AutoLock.h"
#include "skin/layout/SkinLayout.h"
#include "skin/paint/SkinPainter.h"
#include "skin/paint/SkinPlaceholderPages.h"

void DisplayCustomView(CSkinLayout* layout, const SkinPaintRequest& request) {
  if (!layout)
    return;
  // The location list before the layout, always in this order.
  CLocationListLock listLock;
  CAutoLock layoutLock(layout->Lock());
  const RECT& rect = request.rect;
  if (layout->GetName().empty()) {
    LogMessage(u"DisplayCustomView *** no skin layout filename specified");
    layout->MarkLoaded();
    PaintNoSkinPage(layout, request);
    return;
  }
  if (!request.location) {
    LogMessage(u"DisplayCustomView *** ERROR NO WEATHER DATA PROVIDED");
    return;
  }
  if (layout->IsRoot() &&
      layout->NeedsReload(rect, request.hiRes, request.debug1, request.debug2, request.debug3))
    (void)layout->LoadSkin(rect, request.hiRes, request.debug1, request.debug2, request.debug3);
  if (request.debug3)
    LogMessage(u"DisplayCustomView - %d %d %d %d - has %d objects and %d nested windows",
               static_cast<int>(rect.left), static_cast<int>(rect.top),
               static_cast<int>(rect.right - rect.left), static_cast<int>(rect.bottom - rect.top),
               layout->ObjectCount(), layout->NestedWindowCount());
  // A skin refused for a value beyond its range shows the page that says where, as a skin that
  // did not load at all does.
  const bool refused = layout->IsRoot() && layout->SizeFault().line > 0;
  if (layout->IsRoot() && (!layout->IsLoaded() || refused)) {
    LogMessage(u"DisplayCustomView *** Load of skin \"%s\" failed", layout->GetName().c_str());
    PaintNoSkinPage(layout, request);
    return;
  }
  CSkinPainter painter(layout, request);
  painter.Run();
  // A sub-view reads its file at its first paint: one that refused the skin just now leaves the
  // page in place of what was drawn.
  if (layout->IsRoot() && layout->SizeFault().line > 0) {
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    FillRect(request.dc, &rect, white);
    DeleteObject(white);
    PaintNoSkinPage(layout, request);
  }
}
