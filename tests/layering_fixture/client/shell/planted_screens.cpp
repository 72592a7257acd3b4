#include "client/scene/scene.h"
#include "client/screens/title_screen.h"
