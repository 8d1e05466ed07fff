// The status codes the expression engine reports (texts in
// table/status_text.cc).
#pragma once

#include "table/status.h"

namespace expr {

using table::StatusCode;

constexpr StatusCode kOk = 0;
constexpr StatusCode kErroneousRecordLength = 114;
constexpr StatusCode kFieldNameError = 106;
constexpr StatusCode kStackOverflow = 129;
constexpr StatusCode kStackUnderflow = 130;
constexpr StatusCode kEndedPrematurely = 131;
constexpr StatusCode kQuotationMarkMissing = 132;
constexpr StatusCode kInvalidFieldOrFunction = 133;
constexpr StatusCode kInvalidOperator = 134;
constexpr StatusCode kMissingLeftParenthesis = 135;
constexpr StatusCode kMissingRightParenthesis = 136;
constexpr StatusCode kTypeMismatch = 137;
constexpr StatusCode kMissingArgument = 138;
constexpr StatusCode kMacroCorrupted = 139;
constexpr StatusCode kInvalidStringArgument = 140;
constexpr StatusCode kDivideOverflow = 141;
constexpr StatusCode kNullString = 142;
constexpr StatusCode kReplicateOverflow = 143;
constexpr StatusCode kSpaceOverflow = 144;
constexpr StatusCode kLeftPadOverflow = 145;
constexpr StatusCode kRightPadOverflow = 146;
constexpr StatusCode kStringOverflow = 147;
constexpr StatusCode kInvalidDateArgument = 148;
constexpr StatusCode kInvalidDateFormat = 149;

}  // namespace expr
