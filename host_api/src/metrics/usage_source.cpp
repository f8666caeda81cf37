#include "metrics/usage_source.h"
