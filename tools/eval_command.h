#pragma once

#include "tools/swdb_context.h"

namespace tools {

// swdb eval FILE.DBF EXPR [--record N]... | swdb eval - EXPR: the result
// type, then per record its number, the evaluation status and the result.
int EvalCommand(SwdbContext& context, const std::vector<std::string>& arguments);

}  // namespace tools
