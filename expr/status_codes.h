// The status codes, as the expression engine names them: the same names as
// table/status_codes.h, which holds their numbers and texts.
#pragma once

#include "table/status.h"

namespace expr {

using table::StatusCode;

#define SWB_STATUS_NAME(name, number, text) using table::name;
SWB_STATUS_CODES(SWB_STATUS_NAME)
#undef SWB_STATUS_NAME

}  // namespace expr
