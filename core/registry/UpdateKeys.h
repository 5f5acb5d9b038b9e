// The update options' keys, named once: the update options and the download options both read
// and write the values that differ by the kind of connection.
#pragma once

#include "core/registry/Registry.h"

#define NV_UPDATE_KEY NV_REGISTRY_KEY u"\\Update"
#define NV_UPDATE_CELLULAR_KEY NV_UPDATE_KEY u"\\Cellular"
#define NV_UPDATE_OTHER_KEY NV_UPDATE_KEY u"\\Other"
