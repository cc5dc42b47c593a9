// Placeholder until the path layer lands.
#include "Paths.h"
