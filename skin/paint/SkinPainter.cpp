// The walk over a layout's objects. Selection objects switch the record and move the origin;
// a sequential forecast or historical object opens a group that is repeated for the following
// records while the paint rectangle has room; every other object is placed and painted.
#include "skin/paint/SkinPainter.h"

#include <algorithm>

#include "core/drawing/GraphicsLibrary.h"
#include "core/locations/LocationListLock.h"
#include "core/locations/WeatherForecast.h"
#include "core/log/DebugLog.h"
#include "core/signalling/Verify.h"
#include "core/time/Calendar.h"
#include "skin/layout/SkinLayout.h"
#include "skin/layout/SkinNestedWindow.h"
#include "skin/objects/SkinCustomObject.h"
#include "skin/objects/SkinLocationObject.h"
#include "skin/objects/SkinSelectForecastObject.h"
#include "skin/paint/SkinPlaceholderPages.h"
#include "skin/paint/SkinRecords.h"

namespace {

// Both selection types share one class, and the type test is what makes the static_cast valid; an
// object of another type gives null.
CSkinSelectForecastObject* AsSelection(CSkinObject* object) {
  SkinObjectType type = object->TypeId();
  if (type != SkinObjectType::SelectForecast && type != SkinObjectType::Historical)
    return nullptr;
  return static_cast<CSkinSelectForecastObject*>(object);
}

SYSTEMTIME DateOf(const SYSTEMTIME& time) {
  SYSTEMTIME date = time;
  date.wHour = date.wMinute = date.wSecond = date.wMilliseconds = 0;
  return date;
}

}  // namespace

CSkinPainter::CSkinPainter(CSkinLayout* layout, const SkinPaintRequest& request)
    : m_Layout(layout), m_Request(request), m_Location(request.location) {
  // The location objects are good only while the list's lock is held: the painter and the flow
  // record keep theirs for this one paint, never past it.
  NV_VERIFY(CLocationListLock::IsHeldByThisThread());
  // m_Request is the painter's own copy, so a debug flag set in the layout takes effect for this
  // paint without touching the caller's request.
  m_Request.debug1 = request.debug1 || layout->DebugFlag(1);
  m_Request.debug2 = request.debug2 || layout->DebugFlag(2);
  m_Request.debug3 = request.debug3 || layout->DebugFlag(3);
  m_OwnFlow.startLocation = request.location;
  // With a flow from the caller, the position and the skip-first flag carry on from the caller's
  // state, and changes made here are visible to it afterwards. Otherwise the painter uses its own
  // member, which lives no longer than the painter.
  m_Flow = request.flow ? request.flow : &m_OwnFlow;
  if (request.localTime)
    m_LocalNow = *request.localTime;
  else
    m_Location->GetLocalTime(&m_LocalNow);
  GetSystemTime(&m_UtcNow);
  m_Daylight = request.daylight;
  m_Origin = request.rect;
}

// The record is chosen first, because a root layout without any data has its page painted there
// and the walk must not follow.
void CSkinPainter::Run() {
  if (!ChooseRecord())
    return;
  m_Layout->SetPaintRect(m_Request.rect);
  PaintWindows();
  PaintSelector();
  // The flow is only ever raised to the rectangle's corner: with a left edge of 40, an x of 0
  // becomes 40, while an x of 100 from the caller stays.
  m_Flow->x = std::max(m_Flow->x, static_cast<int>(m_Request.rect.left));
  m_Flow->y = std::max(m_Flow->y, static_cast<int>(m_Request.rect.top));
  WalkObjects();
}

// Null when current conditions are not shown, the location has none, or they have expired at the
// paint's UTC time. ChooseRecord and SelectLocation then fall back to the forecast; SelectCurrent
// does not.
CWeatherRecord* CSkinPainter::CurrentConditionsNow() {
  // A program that shows no current conditions paints as for a location without them.
  if (!CWeatherForecast::AreCurrentConditionsShown()) return nullptr;
  CWeatherRecord* current = m_Location->GetCurrentConditions();
  if (current && current->IsExpired(m_UtcNow))
    return nullptr;
  return current;
}

// False when the no-data page was painted instead.
bool CSkinPainter::ChooseRecord() {
  if (m_Request.record) {
    m_Record = m_Request.record;
    // A record given by the caller counts as a forecast unless it is the very object the location
    // holds as its current conditions; the pointers are compared, not the contents.
    m_ForecastMode = m_Record != m_Location->GetCurrentConditions();
    return true;
  }
  SYSTEMTIME today = DateOf(m_LocalNow);
  CWeatherRecord* firstDay = m_Location->m_ForecastList.FindFirstDay(&today);
  if (m_Layout->IsRoot()) {
    // A source of 0 does not count as missing data. The no-data page needs both the forecast and
    // the current conditions to be missing, so a location with either one is still painted.
    bool noForecast = m_Location->m_ForecastSource != 0 && (!firstDay || !firstDay->IsValid());
    CWeatherRecord* current = m_Location->GetCurrentConditions();
    bool noCurrent = m_Location->m_CurrentConditionsSource != 0 &&
                     CWeatherForecast::AreCurrentConditionsShown() &&
                     (!current || !current->IsValid() || m_Location->HasNoCurrentConditions());
    if (noForecast && noCurrent) {
      LogMessage(u"DisplayCustomView - no weather data for %s", m_Location->m_CityCode.GetText());
      PaintNoDataPage(m_Layout, m_Request);
      return false;
    }
  }
  // The record can still be null here, when there are neither usable current conditions nor a
  // forecast day for today.
  m_Record = CurrentConditionsNow();
  if (!m_Record) {
    m_Record = firstDay;
    m_ForecastMode = true;
  }
  return true;
}

// Every window's page before the layout's own objects, so that the exclusion rectangle keeps
// the objects off the page's area.
void CSkinPainter::PaintWindows() {
  for (int index = 0; index < m_Layout->NestedWindowCount(); ++index) {
    CSkinNestedWindow* window = m_Layout->NestedWindow(index);
    if (m_Request.debug3)
      window->DebugPrint(index);
    SkinPaintContext context = ObjectContext();
    context.origin = m_Request.rect;
    // ChooseRecord may already have turned forecast mode on; the windows are painted with it off
    // all the same.
    context.forecastMode = false;
    context.daylight = m_Request.daylight;
    window->Paint(context);
  }
}

void CSkinPainter::PaintSelector() {
  const auto& image = m_Layout->SelectorImage();
  // The picture is drawn through the parent layout, so a root layout has to return before that.
  if (!image || m_Layout->IsRoot())
    return;
  const auto& selector = m_Layout->SelectorRect();
  // The selector holds an offset from the paint rectangle, then a width and height: 5, 5, 20, 20
  // in a rectangle at 10, 10 gives a box from 15, 15 to 35, 35.
  RECT box{m_Request.rect.left + selector[0], m_Request.rect.top + selector[1], 0, 0};
  box.right = box.left + selector[2];
  box.bottom = box.top + selector[3];
  (void)m_Layout->Parent()->DrawPicture(*image, m_Request.dc, &box, 0, 0, 1);
}

// Walks by index rather than by iterator because handlers can send it elsewhere. At the end of the
// list an open group sends it back to the group's first object, which is handled again, until the
// room runs out or a handler stops the walk.
void CSkinPainter::WalkObjects() {
  const int count = m_Layout->ObjectCount();
  int index = 0;
  for (;;) {
    if (index >= count) {
      if (m_GroupStart < 0)
        return;
      if (m_Request.debug3)
        LogMessage(u"Last object encountered");
      if (!HasRoom())
        return;
      index = m_GroupStart;
      continue;
    }
    CSkinObject* object = m_Layout->Object(index);
    if (!object) {
      ++index;
      continue;
    }
    if (m_Request.debug3)
      object->DebugPrint(index);
    // Preset to the following object, so a JumpTo whose handler leaves jump alone still moves
    // forward.
    int jump = index + 1;
    Next next = HandleObject(index, object, jump);
    if (next == Next::Stop)
      return;
    index = next == Next::JumpTo ? jump : index + 1;
  }
}

CSkinPainter::Next CSkinPainter::HandleObject(int index, CSkinObject* object, int& jump) {
  switch (object->TypeId()) {
    case SkinObjectType::SelectCurrent:
      SelectCurrent(object);
      return Next::Continue;
    case SkinObjectType::SelectForecast:
    case SkinObjectType::Historical:
      return SelectGroupRecord(index, AsSelection(object), jump);
    case SkinObjectType::SkipFirstForecast:
      m_Flow->skipFirst = true;
      return Next::Continue;
    case SkinObjectType::Conditional: {
      // A conditional object is painted without asking for a place, so the exclusion rectangle
      // does not hold it back here and it does not widen m_RightMost.
      SkinPaintContext context = ObjectContext();
      object->BeginPaint(m_Request.dc, m_Origin, m_Request.debug1);
      object->Paint(context);
      object->EndPaint();
      return Next::Continue;
    }
    case SkinObjectType::Location:
      return SelectLocation(object);
    default:
      PaintPlaced(object);
      return Next::Continue;
  }
}

// The origin moves to the flow position, and a set width reserves a column for what follows: with
// the flow at 100, 20 and a width of 80, the origin is 100, 20 and the flow becomes 180, 20. With
// the width unset the flow stays put.
void CSkinPainter::SelectCurrent(CSkinObject* object) {
  m_Origin.left = m_Flow->x;
  m_Origin.top = m_Flow->y;
  if (object->Width() != CSkinObject::Unset) {
    m_Flow->x = m_Origin.left + object->Width();
    m_Flow->y = m_Origin.top;
  }
  m_Record = CurrentConditionsNow();
  m_ForecastMode = false;
  m_Daylight = m_Location->IsDaytime(nullptr);
}

// An object refused its place is not painted, but the steps after the painting still run for it.
void CSkinPainter::PaintPlaced(CSkinObject* object) {
  if (object->PlaceAndPaint(m_Origin, m_Request.exclusion, false, m_Request.debug3)) {
    SkinPaintContext context = ObjectContext();
    object->BeginPaint(m_Request.dc, m_Origin, m_Request.debug1);
    object->Paint(context);
    object->EndPaint();
  }
  if (object->TypeId() == SkinObjectType::Custom &&
      static_cast<CSkinCustomObject*>(object)->IsAbsolute()) {
    // The flow position is taken as an offset from the paint rectangle and the origin follows it:
    // a flow of 30, 10 in a rectangle at 100, 50 becomes 130, 60.
    m_Flow->x += m_Request.rect.left;
    m_Flow->y += m_Request.rect.top;
    m_Origin.left = m_Flow->x;
    m_Origin.top = m_Flow->y;
  }
  // Tracks the right edge reached by forecast objects. A width below 1 counts as 0, so an origin
  // at 100 with X 5 gives 105 without a width and 145 with a width of 40; a smaller result never
  // pulls the edge back.
  if (m_ForecastMode) {
    int width = object->Width() < 1 ? 0 : object->Width();
    m_RightMost = std::max(m_RightMost, static_cast<int>(m_Origin.left) + object->X() + width);
  }
}

CSkinPainter::Next CSkinPainter::SelectLocation(CSkinObject* object) {
  auto* selector = static_cast<CSkinLocationObject*>(object);
  if (!selector->SelectLocation(m_Flow, m_Location, m_Request.debug3))
    return Next::Continue;
  // The stored weather is loaded before the record is chosen, as both the current conditions and
  // the forecast list are read from the location just below.
  m_Location->LoadStoredWeather(nullptr, false);
  m_Record = CurrentConditionsNow();
  m_ForecastMode = false;
  if (!m_Record) {
    SYSTEMTIME today = DateOf(m_LocalNow);
    m_Record = m_Location->m_ForecastList.FindFirstDay(&today);
    m_ForecastMode = true;
  }
  // Flow and origin both return to the rectangle's corner, so the newly selected location starts
  // its own layout from there.
  m_Flow->x = m_Origin.left = m_Request.rect.left;
  m_Flow->y = m_Origin.top = m_Request.rect.top;
  m_StepX = CSkinObject::Unset;
  m_StepY = 0;
  m_RightMost = 0;
  // Closes any open group. Otherwise the end of the object list would send the walk back to a
  // group opened for the previous location.
  m_GroupStart = -1;
  m_Repetitions = 0;
  m_Daylight = m_Location->IsDaytime(nullptr);
  return Next::Continue;
}

// A fresh snapshot of the painter's state for one object, so it must be built after the record or
// origin changes. The flow is passed as a pointer, so an object that moves it moves the painter's
// too.
SkinPaintContext CSkinPainter::ObjectContext() const {
  SkinPaintContext context;
  context.dc = m_Request.dc;
  context.origin = m_Origin;
  // Only the left and top follow the origin; the right and bottom stay those of the paint
  // rectangle, so objects see the space that remains.
  context.origin.right = m_Request.rect.right;
  context.origin.bottom = m_Request.rect.bottom;
  context.exclusion = m_Request.exclusion;
  context.utcNow = m_UtcNow;
  context.localNow = m_LocalNow;
  context.location = m_Location;
  context.record = m_Record;
  context.flow = m_Flow;
  context.selected = m_Request.selected;
  context.forecastMode = m_ForecastMode;
  context.daylight = m_Daylight;
  context.hiRes = m_Request.hiRes;
  context.targets = m_Request.targets;
  context.selectedObject = m_Request.selectedObject;
  context.debug1 = m_Request.debug1;
  context.debug2 = m_Request.debug2;
  context.debug3 = m_Request.debug3;
  // A child layout painted through this goes through DisplayCustomView again and gets its own
  // painter.
  context.paintLayout = &DisplayCustomView;
  return context;
}
