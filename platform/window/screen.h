// The device screen's calls as programs have always included them from the windows area; they
// live with the drawing area (platform/draw/screen.h), whose device contexts draw on the screen.
#pragma once

#include "platform/draw/screen.h"
