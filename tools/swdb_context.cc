/*
 * Writes each error to err behind the "swdb: " prefix and returns the matching exit code, so
 * callers can report and return in one statement; status text is converted from CP437 to UTF-8.
 */
#include "tools/swdb_context.h"

#include "console/cp437.h"

namespace tools {

int SwdbContext::ReportStatus(const std::string& file, table::StatusCode status) {
  table::HostString text;
  table::StatusText(status, text);
  err << "swdb: " << file << ": " << console::Cp437TextToUtf8(text) << " (" << status << ")\n";
  return kExitFailure;
}

int SwdbContext::ReportFailure(const std::string& text) {
  err << "swdb: " << text << "\n";
  return kExitFailure;
}

int SwdbContext::ReportUsage(const std::string& text) {
  err << "swdb: " << text << "\n";
  return kExitUsage;
}

}  // namespace tools
