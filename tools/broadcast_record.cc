/*
 * Fills one record from a Broadcast, field by field, and appends it through the writer.
 */
#include "tools/broadcast_record.h"

#include <utility>

#include "tools/schedule_layout.h"

namespace tools {

// StartRecord must come first and Append last; a failure in between returns before Append, so no
// half-filled record is added. cut_values is only added to, so a caller can keep one total over
// many records.
table::StatusCode AppendBroadcast(TableWriter& writer, const Broadcast& broadcast,
                                  int64_t& cut_values) {
  writer.StartRecord();
  const std::pair<int, const std::string*> texts[] = {
      {kSwStart, &broadcast.start},     {kSwStop, &broadcast.stop},
      {kSwStation, &broadcast.station}, {kSwLanguage, &broadcast.language},
      {kSwTarget, &broadcast.target},   {kSwDays, &broadcast.days},
      {kSwSite, &broadcast.site},       {kSwCountry, &broadcast.country},
      {kSwRemarks, &broadcast.remarks}};
  for (const auto& [field, text] : texts) {
    bool cut = false;
    const table::StatusCode status = writer.PutText(field, *text, cut);
    if (status != 0) return status;
    if (cut) ++cut_values;
  }
  // The frequency is the one numeric field, so it stays out of the table of texts and has no cut
  // to count.
  const table::StatusCode status = writer.PutNumber(kSwFreq, broadcast.frequency);
  if (status != 0) return status;
  return writer.Append();
}

}  // namespace tools
