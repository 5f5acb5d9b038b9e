// Reading a sub-view's or touch area's lines, and painting it: the highlight when key
// navigation selected it, the command target, and the sub-layout, loaded at its first paint.
#include "skin/objects/SkinSubViewWithTouchObject.h"

#include "core/drawing/TouchTarget.h"
#include "core/text/TextBasics.h"
#include "skin/geometry/SkinBoxes.h"
#include "skin/keywords/SkinText.h"
#include "skin/layout/SkinLayout.h"
#include "skin/layout/SkinPaintRequest.h"

CSkinSubViewWithTouchObject::CSkinSubViewWithTouchObject(CSkinLayout* owner, int lineNumber,
                                                         bool touchOnly)
    : CSkinObject(owner, lineNumber, SkinObjectType::SubViewWithTouch, touchOnly),
      m_SubLayout(std::make_unique<CSkinLayout>(owner, nullptr)) {}

CSkinSubViewWithTouchObject::~CSkinSubViewWithTouchObject() = default;

bool CSkinSubViewWithTouchObject::ParseLine(int index, const std::u16string& line,
                                            const SkinParseContext& context) {
  // A touch area has no file line: its lines start with the geometry.
  int field = IsTouchOnly() ? index + 1 : index;
  switch (field) {
    case 0:
      // A file that would lie outside the skins folder tree is not read.
      if (auto file = Owner()->ResolveSkinPath(line))
        (void)m_SubLayout->SetSkinFile(&*file, false, false);
      return true;
    case 1:
      ReadGeometry(line, context);
      return true;
    case 2:
      m_Command = TrimmedWhiteSpace(line);
      return false;
    default:
      return false;
  }
}

bool CSkinSubViewWithTouchObject::HasIndex(int index) {
  if (index < 0) return false;
  return index == GetObjectIndex() || m_SubLayout->HasObjectIndex(index);
}

bool CSkinSubViewWithTouchObject::PlaceAndPaint(const RECT&, RECT*, bool, bool) { return true; }

bool CSkinSubViewWithTouchObject::CanPaintHere(const RECT&, const RECT&, RECT*, bool, bool) {
  return true;
}

RECT CSkinSubViewWithTouchObject::ObjectRect(const RECT& origin) const {
  RECT rect;
  rect.left = origin.left + m_X;
  rect.top = origin.top + m_Y;
  // An area without a width is empty rather than reaching back across the screen.
  rect.right = rect.left + (m_Width > 0 ? m_Width : 0);
  rect.bottom = rect.top + m_Height;
  return rect;
}

void CSkinSubViewWithTouchObject::Paint(const SkinPaintContext& context) {
  RECT rect = ObjectRect(context.origin);
  bool selected = context.selectedObject >= 0 && context.selectedObject == GetObjectIndex();
  if (selected) FillHighlightRect(context.dc, rect);
  bool hasTarget = context.targets && !m_Command.empty();
  if (hasTarget) AddCommandTarget(context, rect);
  if (!IsTouchOnly()) PaintSubLayout(context, rect, selected);
  if (!hasTarget) {
    if (context.debug1) DrawRectOutline(context.dc, rect, RGB(0, 0, 0));
  } else if (context.debug2) {
    DrawRectOutline(context.dc, rect, RGB(255, 0, 0));
  }
}

void CSkinSubViewWithTouchObject::AddCommandTarget(const SkinPaintContext& context,
                                                   const RECT& rect) {
  SharedString evaluated;
  EvaluateSkinText(this, evaluated, m_Command.c_str(), context.location, context.record,
                   context.daylight, context.forecastMode);
  m_EvaluatedCommand = evaluated;
  CTouchTarget* target = context.targets->AddTarget(rect, CommandAction, -1, -1, -1, -1, false,
                                                    false, 0, false, evaluated);
  // The list keeps no text of its own accord; a tap on this target runs the text.
  if (target) target->m_Text = evaluated;
}

void CSkinSubViewWithTouchObject::PaintSubLayout(const SkinPaintContext& context, const RECT& rect,
                                                 bool selected) {
  // A sub-view whose file line named no skin file has nothing to show.
  if (m_SubLayout->GetName().empty()) return;
  // A sub-layout refused (a file already open above it, or one layout too many) paints nothing.
  if (!m_SubLayout->IsLoaded() &&
      !m_SubLayout->LoadSkin(rect, context.hiRes, context.debug1, context.debug2, context.debug3))
    return;
  SkinPaintRequest request = ChildPaintRequest(context, rect, selected);
  SkinFlowRecord subFlow = OwnFlowRecord(context);
  request.flow = &subFlow;
  if (context.paintLayout) context.paintLayout(m_SubLayout.get(), request);
}

void CSkinSubViewWithTouchObject::DebugPrint(int number) {
  DebugLog(u"Object #%d: SubViewWithTouch %s: position %d,%d  size %d %d", number,
           m_Command.c_str(), m_X, m_Y, m_Width, m_Height);
}
