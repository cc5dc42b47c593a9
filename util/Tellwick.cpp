#include "Tellwick.h"
