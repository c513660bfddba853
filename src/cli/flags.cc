// Placeholder replaced by the option parser.
#include "cli/flags.h"
