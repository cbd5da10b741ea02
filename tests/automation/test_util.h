// Small helpers shared by the automation tests.
#pragma once

#include "support/errors.h"

namespace corvane::automation::testing {

using corvane::testing::ErrorNumberOf;
using corvane::testing::ErrorTextOf;

}  // namespace corvane::automation::testing
