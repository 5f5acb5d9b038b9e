// The host's Maps view for thumbnail taps (see the header for why it is a pointer).
#include "skin/objects/SkinMapsView.h"

const int* g_SkinMapsViewIndex = nullptr;

int SkinMapsViewIndex() { return g_SkinMapsViewIndex ? *g_SkinMapsViewIndex : -1; }
