// a comment naming client/shell.h is no include
#include <vector>
  #  include "client/shell.h"
