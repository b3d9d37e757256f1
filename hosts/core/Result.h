// The hosts write their steps' outcomes as every layer does (platform/Result.h).
#pragma once

#include "platform/Result.h"

namespace hosts {

using platform::Error;
using platform::kFailureExit;
using platform::Ok;
using platform::Result;

}  // namespace hosts
