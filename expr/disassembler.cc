/*
 * Walks the code from offset 0 and writes one line for each instruction, stepping by the length
 * InstructionLength reports. The operand kind in kOpcodes picks how the bytes after the opcode are
 * printed. The first instruction that cannot be measured ends the listing, since without its
 * length the start of the next one is unknown.
 */
#include "expr/disassembler.h"

#include "console/number_text.h"
#include "expr/opcodes.h"
#include "table/byte_order.h"

namespace expr {

std::string Disassemble(std::string_view code) {
  const uint8_t* const bytes = reinterpret_cast<const uint8_t*>(code.data());
  std::string listing;
  size_t ip = 0;
  while (ip < code.size()) {
    listing += std::to_string(ip);
    // The bound test comes first because the byte later indexes kOpcodes; 0 marks an instruction
    // that cannot be decoded.
    const int length =
        bytes[ip] < kOpcodeCount ? InstructionLength(bytes + ip, code.size() - ip) : 0;
    if (length == 0) {
      listing += " ?\n";
      break;
    }
    const OpcodeInfo& info = kOpcodes[bytes[ip]];
    const uint8_t* const operand = bytes + ip + 1;
    listing += ' ';
    listing += info.name;
    switch (info.operands) {
      case Operands::kNone:
        break;
      case Operands::kResultType:
      case Operands::kDateArgs:
        listing += ' ';
        listing += static_cast<char>(operand[0]);
        break;
      case Operands::kAddress:
        listing += ' ' + std::to_string(table::GetU16(operand));
        break;
      case Operands::kText:
        listing += " [";
        // The opcode and two length bytes precede the text, so PushText [0300] has length 7 and
        // shows 4 characters.
        listing.append(reinterpret_cast<const char*>(operand + 2), static_cast<size_t>(length - 3));
        listing += ']';
        break;
      case Operands::kNumber: {
        const std::string number = console::NumberToText(table::GetDouble(operand));
        listing += ' ';
        listing += number[0] == ' ' ? number.substr(1) : number;
        break;
      }
      case Operands::kField:
        listing += ' ' + std::to_string(table::GetU16(operand)) + ' ' + std::to_string(operand[2]);
        break;
      case Operands::kFunction:
        listing += ' ' + std::to_string(operand[0]);
        if (length == 3) {
          listing += ' ';
          listing += static_cast<char>(operand[1]);
        }
        break;
    }
    listing += '\n';
    ip += static_cast<size_t>(length);
  }
  return listing;
}

}  // namespace expr
