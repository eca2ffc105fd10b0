// Control interface of the engine; filled in stage by stage.
#include "veltrane_engine.h"
