#include "game/match/match.h"
#include "net/network.h"
