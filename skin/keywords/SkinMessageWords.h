// The alert and user message words that both the text and the number keywords read: which
// message a word names ("ALERT-2", "USER3", "ALERT-CURRENT-CONDITION-1", ...) and its text.
#pragma once

#include "core/text/SharedString.h"
#include "platform/base/types.h"

class CWeatherForecast;
class CWeatherRecord;

// When the keyword begins with one of the message words, the message goes into text (empty when
// there is none) and the result is true; "ANYALERT" and its spellings only with anyAlert.
// "FORECASTUSERTEXT" reads the record's text, none without a record.
[[nodiscard]] bool ReadSkinMessageWord(CWeatherForecast* location, CWeatherRecord* record,
                                       LPCWSTR keyword, bool anyAlert, SharedString& text);
