#include "platform/os/clock.h"
#include <SDL.h>
#include <sys/socket.h>
