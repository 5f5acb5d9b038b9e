// The location editor opens sub-pages for the location it edits: the station list and the
// template page of one of its data sources. They find what they edit through this link, which
// the editor page implements and which a sub-page reaches as its parent page; a sub-page whose
// parent is no editor edits the location at its context value (the location index) instead.
#pragma once

class CWeatherForecast;

// Which data source the editor is configuring for a sub-page.
enum {
  EDITED_SOURCE_CURRENT = 1,
  EDITED_SOURCE_FORECAST = 2,
  EDITED_SOURCE_HISTORICAL = 3,
};

class ILocationEditorLink {
 public:
  virtual ~ILocationEditorLink() = default;
  // The location being edited (owned by the location list), or null.
  [[nodiscard]] virtual CWeatherForecast* GetEditedLocation() = 0;
  // One of EDITED_SOURCE_*.
  [[nodiscard]] virtual int GetSourceBeingConfigured() = 0;
};
