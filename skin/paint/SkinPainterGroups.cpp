// Groups of select-forecast and historical objects: a sequential object opens a group, the
// objects after it are painted for its record, and the group loops back for the next record
// while the paint rectangle has room and the repetitions allow; an end marker or another
// selection object ends the group's body.
#include "core/locations/WeatherForecast.h"
#include "core/log/DebugLog.h"
#include "core/time/Calendar.h"
#include "core/weather/WeatherRecordList.h"
#include "skin/layout/SkinLayout.h"
#include "skin/objects/SkinSelectForecastObject.h"
#include "skin/paint/SkinPainter.h"
#include "skin/paint/SkinRecords.h"

namespace {

CSkinSelectForecastObject* SelectionAt(CSkinLayout* layout, int index) {
  if (index < 0 || index >= layout->ObjectCount())
    return nullptr;
  CSkinObject* object = layout->Object(index);
  if (!object || (object->TypeId() != SkinObjectType::SelectForecast &&
                  object->TypeId() != SkinObjectType::Historical))
    return nullptr;
  return static_cast<CSkinSelectForecastObject*>(object);
}

bool IsHistorical(const CSkinSelectForecastObject* object) {
  return object->TypeId() == SkinObjectType::Historical;
}

}  // namespace

CWeatherRecordList& CSkinPainter::ListOf(const CSkinSelectForecastObject* object) {
  return IsHistorical(object) ? m_Location->m_HistoricalList : m_Location->m_ForecastList;
}

CWeatherRecord* CSkinPainter::FreshRecord(CSkinSelectForecastObject* object) {
  if (IsHistorical(object))
    return object->SelectHistorical(ListOf(object), m_LocalNow);
  return object->SelectRecord(ListOf(object), m_UtcNow, m_LocalNow, m_Flow->skipFirst);
}

// The record after the previous group's last one, in this object's kind of steps.
CWeatherRecord* CSkinPainter::ContinueFrom(CSkinSelectForecastObject* object, CWeatherRecord* last) {
  CWeatherRecordList& list = ListOf(object);
  if (!MarkRecordInList(list, last))
    return FreshRecord(object);
  if (IsHistorical(object))
    return list.GetNext(1, nullptr);
  return object->IsHourly() ? list.GetNextTimed(1, &m_UtcNow) : list.GetNextDay(1, nullptr);
}

CSkinPainter::Next CSkinPainter::SelectGroupRecord(int index, CSkinSelectForecastObject* object,
                                                   int& jump) {
  m_Origin.left = m_Flow->x;
  m_Origin.top = m_Flow->y;
  m_ForecastMode = true;
  bool open = m_GroupStart >= 0;
  CSkinSelectForecastObject* start = open ? SelectionAt(m_Layout, m_GroupStart) : object;
  bool usedUp = start && m_Repetitions >= start->RepetitionLimit();
  if ((open && index != m_GroupStart) || object->IsEndMarker() || usedUp) {
    Next next = EndGroup(index, object, jump);
    if (next != Next::Continue || object->IsEndMarker())
      return next;
  }
  CWeatherRecordList& list = ListOf(object);
  if (object->Mode() >= 0) {
    m_Record = FreshRecord(object);
    m_StepX = CSkinObject::Unset;
    m_StepY = 0;
    FinishSelection(object);
    return Next::Continue;
  }
  if (m_GroupStart < 0) {
    m_Repetitions = 1;
    m_GroupStart = index;
    m_EndMarker = -1;
    int type = static_cast<int>(object->TypeId());
    if (m_LastGroupType != type || object->StartOffset() >= 0)
      m_LastGroupRecord = nullptr;
    bool sameKind = m_LastGroupRecord && m_LastGroupRecord->HasTimeOfDay == object->IsHourly();
    m_Record = sameKind ? ContinueFrom(object, m_LastGroupRecord) : FreshRecord(object);
    m_LastGroupType = type;
  } else {
    ++m_Repetitions;
    // Keyword texts may have walked the list since; step from this group's own record.
    if (!MarkRecordInList(list, m_Record))
      m_Record = nullptr;
    else
      m_Record = IsHistorical(object) ? list.GetNext(1, nullptr) : object->SelectNextRecord(list);
  }
  if (!m_Record) {
    CSkinSelectForecastObject* marker = SelectionAt(m_Layout, m_EndMarker);
    if (!marker)
      return Next::Stop;
    CloseGroup();
    m_Record = FreshRecord(marker);
    jump = m_EndMarker + 1;
    return Next::JumpTo;
  }
  m_StepX = object->StepX();
  m_StepY = object->StepY();
  if (m_Origin.left > m_Request.rect.right) {
    if (m_Request.debug3)
      LogMessage(u"DisplayCustomView - not enough room to display any more forecast days");
    return Next::Stop;
  }
  FinishSelection(object);
  return Next::Continue;
}

CSkinPainter::Next CSkinPainter::EndGroup(int index, CSkinSelectForecastObject* object, int& jump) {
  if (object->IsEndMarker())
    m_EndMarker = index;
  if (m_GroupStart < 0)
    return Next::Continue;
  CSkinSelectForecastObject* start = SelectionAt(m_Layout, m_GroupStart);
  bool loops = start && start->Mode() < 0 && HasRoom();
  bool usedUp = !start || m_Repetitions >= start->RepetitionLimit();
  if (loops && !usedUp) {
    jump = m_GroupStart;
    return Next::JumpTo;
  }
  bool atStart = index == m_GroupStart;
  CloseGroup();
  if (!atStart)
    return Next::Continue;
  // The group's own object, its repetitions done: its body is not painted again.
  if (m_EndMarker < 0)
    return Next::Stop;
  jump = m_EndMarker + 1;
  return Next::JumpTo;
}

bool CSkinPainter::HasRoom() {
  if (m_StepX == CSkinObject::Unset) {
    m_Flow->x = m_RightMost;
    m_RightMost = 0;
  }
  // A group without a step x places each repetition at the right-most edge of the last one; it
  // has room while that edge lies inside the rectangle.
  int stepX = m_StepX == CSkinObject::Unset ? 0 : m_StepX;
  if (m_Flow->x + stepX > m_Request.rect.right) {
    if (m_Request.debug3)
      LogMessage(u"Run out of width - current %d - needs %d %d", static_cast<int>(m_Request.rect.right),
                 m_Flow->x, stepX);
    return false;
  }
  if (m_Flow->y + m_StepY > m_Request.rect.bottom) {
    if (m_Request.debug3)
      LogMessage(u"Run out of height - current %d - needs %d %d",
                 static_cast<int>(m_Request.rect.bottom), m_Flow->y, m_StepY);
    return false;
  }
  return true;
}

void CSkinPainter::CloseGroup() {
  m_GroupStart = -1;
  m_Repetitions = 0;
  m_LastGroupRecord = m_Record;
}

void CSkinPainter::FinishSelection(CSkinSelectForecastObject* object) {
  if (object->IsHourly())
    m_Daylight = m_Record ? m_Location->IsDaytime(&m_Record->Time) : true;
  else
    m_Daylight = m_Record && IsSameDate(&m_Record->Time, &m_LocalNow) ? m_Location->IsDaytime(nullptr)
                                                                        : true;
  if (!m_Record)
    LogMessage(u"DisplayCustomView::Forecast - next day *** NO DATA ***");
  else if (!m_Record->IsValid())
    LogMessage(u"DisplayCustomView::Forecast - next day is %d *** NO DATA ***", m_Record->Time.wDay);
  else if (m_Request.debug3)
    LogMessage(u"DisplayCustomView::Forecast - next day is %d", m_Record->Time.wDay);
  m_Flow->x = m_Origin.left;
  m_Flow->y = m_Origin.top;
  if (m_StepX != CSkinObject::Unset) {
    m_Flow->x += m_StepX;
    m_Flow->y += m_StepY;
  }
}
