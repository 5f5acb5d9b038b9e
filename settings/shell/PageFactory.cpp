#include "settings/shell/PageFactory.h"

#include "settings/pages/EmptyPage.h"
#include "settings/pages/categories/ConnectionPage.h"
#include "settings/pages/categories/GeneralPage.h"
#include "settings/pages/categories/IconsPage.h"
#include "settings/pages/categories/ImagesPage.h"
#include "settings/pages/categories/SchedulePage.h"
#include "settings/pages/categories/TodayPage.h"
#include "settings/pages/categories/UnitsPage.h"
#include "settings/pages/locations/LocationEditPage.h"
#include "settings/pages/locations/LocationsPage.h"
#include "settings/pages/maps/MapCalibrationPage.h"
#include "settings/pages/maps/MapPropertiesPage.h"
#include "settings/pages/stations/StationInfoPage.h"
#include "settings/pages/stations/StationListPage.h"
#include "settings/pages/templates/TemplatePage.h"

// A type whose page is not built yet opens an empty page, so that the shell's page stack, title
// and Close button work for it already.
std::unique_ptr<COptionsPage> MakeOptionsPage(int pageType) {
  switch (pageType) {
    case 0:  // general
      return std::make_unique<CGeneralPage>();
    case 1:  // locations
      return std::make_unique<CLocationsPage>();
    case 2:  // home-screen item
      return std::make_unique<CTodayPage>();
    case 3:  // units
      return std::make_unique<CUnitsPage>();
    case 4:  // images
      return std::make_unique<CImagesPage>();
    case 5:  // icons
      return std::make_unique<CIconsPage>();
    case 6:  // schedule
      return std::make_unique<CSchedulePage>();
    case 7:  // connection
      return std::make_unique<CConnectionPage>();
    case 8:  // location editor
      return std::make_unique<CLocationEditPage>();
    case 9:  // map properties
      return std::make_unique<CMapPropertiesPage>();
    case 10:  // station list
      return std::make_unique<CStationListPage>();
    case 11:  // template
      return std::make_unique<CTemplatePage>();
    case 12:  // station info
      return std::make_unique<CStationInfoPage>();
    case 13:  // map calibration
      return std::make_unique<CMapCalibrationPage>();
    default:
      return nullptr;
  }
}
