#include "net/peer.h"
