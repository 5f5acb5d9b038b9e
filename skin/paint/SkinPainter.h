// One paint of one layout: the paint state (origin, record, forecast mode, daylight, steps and
// the open group) and the walk over the layout's objects. DisplayCustomView makes one per call;
// nothing of it outlives the call but what the flow record carries to the caller.
#pragma once

#include "skin/layout/SkinObject.h"
#include "skin/layout/SkinObjectContext.h"
#include "skin/paint/DisplayCustomView.h"

class CSkinLayout;
class CSkinSelectForecastObject;
class CWeatherRecordList;

class CSkinPainter {
 public:
  CSkinPainter(CSkinLayout* layout, const SkinPaintRequest& request);

  // The whole paint, under the locks the caller holds.
  void Run();

 private:
  // What the walk does after an object.
  enum class Next { Continue, JumpTo, Stop };

  [[nodiscard]] bool ChooseRecord();
  void PaintWindows();
  void PaintSelector();
  void WalkObjects();
  [[nodiscard]] Next HandleObject(int index, CSkinObject* object, int& jump);
  void SelectCurrent(CSkinObject* object);
  [[nodiscard]] Next SelectGroupRecord(int index, CSkinSelectForecastObject* object, int& jump);
  [[nodiscard]] Next EndGroup(int index, CSkinSelectForecastObject* object, int& jump);
  [[nodiscard]] Next SelectLocation(CSkinObject* object);
  void PaintPlaced(CSkinObject* object);
  [[nodiscard]] bool HasRoom();
  void CloseGroup();
  [[nodiscard]] CWeatherRecord* FreshRecord(CSkinSelectForecastObject* object);
  [[nodiscard]] CWeatherRecord* ContinueFrom(CSkinSelectForecastObject* object, CWeatherRecord* last);
  void FinishSelection(CSkinSelectForecastObject* object);
  [[nodiscard]] CWeatherRecord* CurrentConditionsNow();
  [[nodiscard]] CWeatherRecordList& ListOf(const CSkinSelectForecastObject* object);
  [[nodiscard]] SkinPaintContext ObjectContext() const;

  CSkinLayout* m_Layout;
  SkinPaintRequest m_Request;
  SkinFlowRecord m_OwnFlow;
  SkinFlowRecord* m_Flow;
  SYSTEMTIME m_UtcNow{};
  SYSTEMTIME m_LocalNow{};
  // The location painted now (a location object may step it to another): an object of the list,
  // held for this paint only, under the list's lock that DisplayCustomView holds.
  CWeatherForecast* m_Location;
  RECT m_Origin{};
  CWeatherRecord* m_Record = nullptr;
  bool m_ForecastMode = false;
  bool m_Daylight = true;
  int m_StepX = CSkinObject::Unset;
  int m_StepY = 0;
  int m_RightMost = 0;
  int m_GroupStart = -1;
  int m_Repetitions = 0;
  CWeatherRecord* m_LastGroupRecord = nullptr;
  int m_LastGroupType = 0;
  int m_EndMarker = -1;
};
