// Placeholder until the connectors land.
#include "AgentInterfaces.h"
