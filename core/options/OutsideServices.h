// Every server outside the device that the suite talks to, or opens in the browser, is a setting:
// a text value of the product key (HKCU\SOFTWARE\Quelmor\Nimbova) naming a base address (or, for
// a few pages, a whole page), with the built-in value used when it is missing or empty. The
// built-in values live here and nowhere else, so that a host that stops answering is changed in
// one place and every host the suite names can be listed for the user (README, "Outside
// services"). A test fails when product code names a host that is not one of these.
#pragma once

#include "core/text/SharedString.h"
#include "platform/base/types.h"

// Settings and their built-in values.
#define NV_SETTING_EARTHQUAKE_FEED_SERVER u"EarthquakeFeedServer"
#define NV_DEFAULT_EARTHQUAKE_FEED_SERVER u"https://earthquake.usgs.gov"

#define NV_SETTING_METAR_SERVER_AVIATION_DATA u"MetarServerAviationData"
#define NV_DEFAULT_METAR_SERVER_AVIATION_DATA u"https://aviationweather.gov"
#define NV_SETTING_METAR_SERVER_STATION_FILES u"MetarServerStationFiles"
#define NV_DEFAULT_METAR_SERVER_STATION_FILES u"https://tgftp.nws.noaa.gov"

// The position of the device's network address: a JSON service answering its documented fields
// ("lat"/"lon" of ip-api.com, "latitude"/"longitude" of ipwho.is) at the setting's address
// followed by "/".
#define NV_SETTING_IP_LOCATION_SERVER u"IPLocationServer"
#define NV_DEFAULT_IP_LOCATION_SERVER u"http://ip-api.com/json"

// Positions of places by a postal code and by a place name: Open-Meteo's geocoding API.
#define NV_SETTING_GEOCODER_SERVER u"GeocoderServer"
#define NV_DEFAULT_GEOCODER_SERVER u"https://geocoding-api.open-meteo.com"
#define NV_SETTING_ZIP_CODE_PAGE_SERVER u"ZipCodePageServer"
#define NV_DEFAULT_ZIP_CODE_PAGE_SERVER u"https://geocoding-api.open-meteo.com"

// Images of the default maps.
#define NV_SETTING_MAP_SERVER_RAIN_CHART u"MapServerRainChart"
#define NV_DEFAULT_MAP_SERVER_RAIN_CHART u"https://eumetview.eumetsat.int"
#define NV_SETTING_MAP_SERVER_PRESSURE_CHART u"MapServerPressureChart"
#define NV_DEFAULT_MAP_SERVER_PRESSURE_CHART u"http://www.wetterzentrale.de"
#define NV_SETTING_MAP_SERVER_TRAFFIC_CAMERA u"MapServerTrafficCamera"
#define NV_DEFAULT_MAP_SERVER_TRAFFIC_CAMERA u"https://eumetview.eumetsat.int"
#define NV_SETTING_MAP_SERVER_SEA_TEMPERATURE u"MapServerSeaTemperature"
#define NV_DEFAULT_MAP_SERVER_SEA_TEMPERATURE u"https://coralreefwatch.noaa.gov"
#define NV_SETTING_MAP_SERVER_US_RADAR u"MapServerUSRadar"
#define NV_DEFAULT_MAP_SERVER_US_RADAR u"https://radar.weather.gov"
#define NV_SETTING_MAP_SERVER_US_SATELLITE u"MapServerUSSatellite"
#define NV_DEFAULT_MAP_SERVER_US_SATELLITE u"https://cdn.star.nesdis.noaa.gov"
#define NV_SETTING_MAP_SERVER_AUSTRALIA u"MapServerAustralia"
#define NV_DEFAULT_MAP_SERVER_AUSTRALIA u"http://www.bom.gov.au"
// Satellite tiles in the web's Mercator tiling: NASA's Global Imagery Browse Services (GIBS),
// keyless. A "%d" in the setting is replaced by a server number 0-3.
#define NV_SETTING_SATELLITE_TILE_SERVER u"SatelliteTileServer"
#define NV_DEFAULT_SATELLITE_TILE_SERVER u"https://gibs.earthdata.nasa.gov"
// The world map (Mercator) of the Maps view and the earthquake map.
#define NV_SETTING_WORLD_MAP_SERVER u"WorldMapServer"
#define NV_DEFAULT_WORLD_MAP_SERVER u"http://static.die.net"

// The maker's pages: version check, station archive, the console's Online menu.
#define NV_SETTING_VERSION_CHECK_PAGE u"VersionCheckPage"
#define NV_DEFAULT_VERSION_CHECK_PAGE u"https://www.quelmor.com/products/nimbova/currentversion.html"
#define NV_SETTING_STATION_ARCHIVE_SERVER u"StationArchiveServer"
#define NV_DEFAULT_STATION_ARCHIVE_SERVER u"https://www.quelmor.com"
#define NV_SETTING_MAKER_WEB_SITE u"MakerWebSite"
#define NV_DEFAULT_MAKER_WEB_SITE u"https://www.quelmor.com"
#define NV_SETTING_AIRPORT_INFO_SERVER u"AirportInfoServer"
#define NV_DEFAULT_AIRPORT_INFO_SERVER u"https://www.airport-data.com"
// The page of one weather station that the settings program opens in the browser ("/site/CODE").
#define NV_SETTING_STATION_INFO_SITE u"StationInfoSite"
#define NV_DEFAULT_STATION_INFO_SITE u"https://www.airport-data.com"
// The satellite-pass pages the console opens in the browser.
#define NV_SETTING_SATELLITE_PASS_SITE u"SatellitePassSite"
#define NV_DEFAULT_SATELLITE_PASS_SITE u"https://www.heavens-above.com"

// Pages that prove a connection works (the first two answer a text of known length), and the
// page the connection test offers to open.
#define NV_SETTING_CONNECTION_CHECK_PAGE_1 u"ConnectionCheckPage1"
#define NV_DEFAULT_CONNECTION_CHECK_PAGE_1 u"http://detectportal.firefox.com/success.txt"
#define NV_SETTING_CONNECTION_CHECK_PAGE_2 u"ConnectionCheckPage2"
#define NV_DEFAULT_CONNECTION_CHECK_PAGE_2 u"http://www.msftconnecttest.com/connecttest.txt"
#define NV_SETTING_CONNECTION_CHECK_PAGE_3 u"ConnectionCheckPage3"
#define NV_DEFAULT_CONNECTION_CHECK_PAGE_3 u"https://www.microsoft.com/"
#define NV_SETTING_CONNECTION_CHECK_PAGE_4 u"ConnectionCheckPage4"
#define NV_DEFAULT_CONNECTION_CHECK_PAGE_4 u"https://www.google.com/"
#define NV_SETTING_CONNECTION_TEST_PAGE u"ConnectionTestPage"
#define NV_DEFAULT_CONNECTION_TEST_PAGE u"https://www.google.com/"

// One outside service: its setting and built-in value.
struct COutsideService {
  LPCWSTR setting;
  LPCWSTR builtIn;
};

inline constexpr COutsideService kOutsideServices[] = {
    {NV_SETTING_EARTHQUAKE_FEED_SERVER, NV_DEFAULT_EARTHQUAKE_FEED_SERVER},
    {NV_SETTING_METAR_SERVER_AVIATION_DATA, NV_DEFAULT_METAR_SERVER_AVIATION_DATA},
    {NV_SETTING_METAR_SERVER_STATION_FILES, NV_DEFAULT_METAR_SERVER_STATION_FILES},
    {NV_SETTING_IP_LOCATION_SERVER, NV_DEFAULT_IP_LOCATION_SERVER},
    {NV_SETTING_GEOCODER_SERVER, NV_DEFAULT_GEOCODER_SERVER},
    {NV_SETTING_ZIP_CODE_PAGE_SERVER, NV_DEFAULT_ZIP_CODE_PAGE_SERVER},
    {NV_SETTING_MAP_SERVER_RAIN_CHART, NV_DEFAULT_MAP_SERVER_RAIN_CHART},
    {NV_SETTING_MAP_SERVER_PRESSURE_CHART, NV_DEFAULT_MAP_SERVER_PRESSURE_CHART},
    {NV_SETTING_MAP_SERVER_TRAFFIC_CAMERA, NV_DEFAULT_MAP_SERVER_TRAFFIC_CAMERA},
    {NV_SETTING_MAP_SERVER_SEA_TEMPERATURE, NV_DEFAULT_MAP_SERVER_SEA_TEMPERATURE},
    {NV_SETTING_MAP_SERVER_US_RADAR, NV_DEFAULT_MAP_SERVER_US_RADAR},
    {NV_SETTING_MAP_SERVER_US_SATELLITE, NV_DEFAULT_MAP_SERVER_US_SATELLITE},
    {NV_SETTING_MAP_SERVER_AUSTRALIA, NV_DEFAULT_MAP_SERVER_AUSTRALIA},
    {NV_SETTING_SATELLITE_TILE_SERVER, NV_DEFAULT_SATELLITE_TILE_SERVER},
    {NV_SETTING_WORLD_MAP_SERVER, NV_DEFAULT_WORLD_MAP_SERVER},
    {NV_SETTING_VERSION_CHECK_PAGE, NV_DEFAULT_VERSION_CHECK_PAGE},
    {NV_SETTING_STATION_ARCHIVE_SERVER, NV_DEFAULT_STATION_ARCHIVE_SERVER},
    {NV_SETTING_MAKER_WEB_SITE, NV_DEFAULT_MAKER_WEB_SITE},
    {NV_SETTING_AIRPORT_INFO_SERVER, NV_DEFAULT_AIRPORT_INFO_SERVER},
    {NV_SETTING_SATELLITE_PASS_SITE, NV_DEFAULT_SATELLITE_PASS_SITE},
    {NV_SETTING_STATION_INFO_SITE, NV_DEFAULT_STATION_INFO_SITE},
    {NV_SETTING_CONNECTION_CHECK_PAGE_1, NV_DEFAULT_CONNECTION_CHECK_PAGE_1},
    {NV_SETTING_CONNECTION_CHECK_PAGE_2, NV_DEFAULT_CONNECTION_CHECK_PAGE_2},
    {NV_SETTING_CONNECTION_CHECK_PAGE_3, NV_DEFAULT_CONNECTION_CHECK_PAGE_3},
    {NV_SETTING_CONNECTION_CHECK_PAGE_4, NV_DEFAULT_CONNECTION_CHECK_PAGE_4},
    {NV_SETTING_CONNECTION_TEST_PAGE, NV_DEFAULT_CONNECTION_TEST_PAGE},
};

// The base address the setting names, or the built-in one when it is missing or empty; blanks
// and trailing "/" go, so that a fixed path can be appended.
[[nodiscard]] SharedString ReadOutsideServiceSetting(LPCWSTR setting, LPCWSTR builtIn);

// The page of one weather station on the station-information site ("<site>/site/CODE", the
// code in capitals), as the settings program's station details and the console's station
// report open it; empty unless the code is a station code of four letters or digits, so that
// no other text reaches the address.
[[nodiscard]] SharedString StationInfoPageAddress(LPCWSTR code);
