// Every status code of both engines, one row each: its name, its number and
// the message StatusText gives for it. Rows are in ascending order, which is
// the order StatusText scans them in. Bands: 0 success, 1-31 and 80
// operating-system errors (DOS numbering, as console::System reports them),
// 100-130 the table engine, 131-149 the expression engine. Several texts are
// shared: 143-146 are four ways to run out of string space.
#pragma once

// A list macro: the user defines a macro of three arguments, passes it as X, and gets one
// expansion per row. Nothing separates the rows, so the passed macro brings its own punctuation,
// as the comma in status_text.cc's {number, text}, does. There the number goes into a uint8_t, so
// a row above 255 does not compile, and 255 is taken by the row that ends the scan. The scan stops
// at the first match, so a repeated number would hide the later text. Numbers without a row, such
// as 22, get the numbered final text. A // comment between rows would swallow the rows after it
// through the backslashes.
#define SWB_STATUS_CODES(X)                                                    \
  X(kOk, 0, "No Error")                                                        \
  X(kInvalidFunction, 1, "Invalid function number")                            \
  X(kFileNotFound, 2, "File not found")                                        \
  X(kPathNotFound, 3, "Path not found")                                        \
  X(kTooManyOpenFiles, 4, "Too many open files")                               \
  X(kAccessDenied, 5, "Access denied")                                         \
  X(kInvalidDrive, 15, "Invalid drive was specified")                          \
  X(kNoMoreFiles, 18, "No more files of this type")                            \
  X(kWriteProtected, 19, "Attempt to write on write-protected diskette")       \
  X(kUnknownUnit, 20, "Unknown unit")                                          \
  X(kDriveNotReady, 21, "Drive not ready")                                     \
  X(kDataError, 23, "Data error")                                              \
  X(kSeekError, 25, "Seek error")                                              \
  X(kUnknownMediaType, 26, "Unknown media type")                               \
  X(kSectorNotFound, 27, "Sector not found")                                   \
  X(kWriteFault, 29, "Write fault")                                            \
  X(kReadFault, 30, "Read fault")                                              \
  X(kGeneralFailure, 31, "General failure")                                    \
  X(kFileExists, 80, "File already exists")                                    \
  X(kTooManySegments, 100, "Internal Error - Too many segments requested")     \
  X(kPoolSegmentsDepleted, 101, "Internal Error - Pool segments depleted")     \
  X(kFileNameError, 102, "Error in file name")                                 \
  X(kErroneousFileType, 103, "Erroneous file type")                            \
  X(kInvalidHandle, 104, "Invalid file handle")                                \
  X(kImproperFileState, 105, "File not in proper state to perform request")    \
  X(kFieldNameError, 106, "Error in field name")                               \
  X(kNoFieldsDefined, 107, "No fields have been defined")                      \
  X(kTooManyFields, 108, "Too many fields have been defined")                  \
  X(kFieldNameUsed, 109, "Field name has already been used")                   \
  X(kFieldLengthError, 110, "Error in field length")                           \
  X(kTooManyDecimals, 111, "Too many decimal places requested")                \
  X(kRecordTooLong, 112, "Total record length is too large for file type")     \
  X(kErroneousRecordNumber, 113, "Erroneous record number or sector address")  \
  X(kErroneousRecordLength, 114, "Erroneous record string length")             \
  X(kNotDataFile, 115, "File is not a valid DBF file")                         \
  X(kFieldNotValidForFileType, 116, "Field number is not valid for file type") \
  X(kErroneousMode, 117, "Erroneous value requested for mode")                 \
  X(kBadBuffer, 118, "Internal Error - Bad buffer")                            \
  X(kFieldNotFound, 119, "Field not found in database")                        \
  X(kNotIndexFile, 120, "File is not a valid NDX file")                        \
  X(kExpressionTooLong, 121, "Key expression is too long")                     \
  X(kKeyNotFound, 122, "Key not found in index")                               \
  X(kEndOfIndex, 123, "End of index encountered")                              \
  X(kDuplicateKey, 124, "Duplicate key not allowed")                           \
  X(kBadKeyLength, 125, "Key or key length is too long or too short")          \
  X(kInsufficientMemory, 126, "Insuffient memory")                             \
  X(kPoolAnchorDamaged, 127, "Internal Error - Pool anchor damaged")           \
  X(kPoolAlreadyDefined, 128, "Pool has already been defined")                 \
  X(kStackOverflow, 129, "Internal Error - Stack overflow")                    \
  X(kStackUnderflow, 130, "Internal Error - Stack underflow")                  \
  X(kEndedPrematurely, 131, "Expression compilation ended prematurely")        \
  X(kQuotationMarkMissing, 132, "Quotation mark missing from literal")         \
  X(kInvalidFieldOrFunction, 133, "Invalid field or function")                 \
  X(kInvalidOperator, 134, "Invalid operator")                                 \
  X(kMissingLeftParenthesis, 135, "Missing left parenthesis")                  \
  X(kMissingRightParenthesis, 136, "Missing right parenthesis")                \
  X(kTypeMismatch, 137, "Data Type mismatch")                                  \
  X(kMissingArgument, 138, "Missing function argument")                        \
  X(kMacroCorrupted, 139, "Expression macro corrupted")                        \
  X(kInvalidStringArgument, 140, "Invalid string argument")                    \
  X(kDivideOverflow, 141, "Divide overflow")                                   \
  X(kNullString, 142, "Illegal function or null string")                       \
  X(kReplicateOverflow, 143, "String space overflow")                          \
  X(kSpaceOverflow, 144, "String space overflow")                              \
  X(kLeftPadOverflow, 145, "String space overflow")                            \
  X(kRightPadOverflow, 146, "String space overflow")                           \
  X(kStringOverflow, 147, "String space overflow or null argument")            \
  X(kInvalidDateArgument, 148, "Invalid date argument")                        \
  X(kInvalidDateFormat, 149, "Invalid date format")
