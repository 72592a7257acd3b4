#include "platform/os/clock.h"
#include "data/pack.h"
