// A readable listing of a CompiledExpression, one instruction a line:
// "offset name operands", e.g. "0 PushField 1 4", "4 PushText [0300]",
// "11 AndJump 26", "26 End L". Code that does not decode ends the listing
// with a line "offset ?".
#pragma once

#include <string>
#include <string_view>

namespace expr {

std::string Disassemble(std::string_view code);

}  // namespace expr
