// Small text helpers that only the updater needs, and the reports it writes into its debug log
// at the start of a command.
//
// The updater's additions to the core string classes (SharedString::Right and GetAt, and
// CShortString's ANSI conversions, Append, MakeUpper and Trim) are declared with those classes
// and defined here.
#pragma once

#include "platform/base/types.h"

class CWeatherForecast;

// Turns the first length characters of an HTML page into plain text, in place: tags are
// dropped, "&nbsp;" becomes a blank, each character of blanks becomes a blank and each
// character of lineBreaks a line feed set apart by blanks. With a startMarker, everything
// before the first place outside a tag where the marker begins is dropped. A text that does not
// hold both "<" and ">" is left alone. The result is terminated when it is shorter than length.
void HtmlToText(WCHAR* text, int length, LPCWSTR blanks, LPCWSTR lineBreaks, LPCWSTR startMarker);

// The time in device time, followed by the same time at the location in brackets when that
// reads differently: "<device> (<word> <location>)", the word being language text 30083. Only
// the device text when both read alike or when the whole does not fit into the buffer of size
// characters. Returns the buffer, or null when there is no location, no buffer or a text
// cannot be made.
WCHAR* FormatLocationAndDeviceTime(const SYSTEMTIME* utcTime, const CWeatherForecast* location,
                                   WCHAR* buffer, int size, int dateStyle);

// Makes the location at the index the home location (HomeCity of the product key).
void SetHomeCity(int index);

// Debug-log reports; each does nothing while the debug log is off.
// Every running program of the device with its heap (memory used and address space reserved)
// and its thread count.
void LogProcessMemoryReport();
// Whether the device runs on battery or external power.
void LogPowerSource();
// The device's power state as the power monitor reads it.
void LogPowerState();
