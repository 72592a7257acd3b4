#include "data/pack.h"
#include "game/records/input_record.h"
