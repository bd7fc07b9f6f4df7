#pragma once
// Moved to the base layer; include "base/errors.h". Kept only until the
// branches that still name this path have merged.

#include "base/errors.h"
