// Placeholder replaced by the option parser.
#pragma once
