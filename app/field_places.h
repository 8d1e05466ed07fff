// Where each field of an open data file lies in its record images, taken
// once per open file, so that painting a grid row takes its values straight
// from the image instead of looking every field up through the engine.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "table/table_engine.h"

namespace app {

class FieldPlaces {
 public:
  // The places of the fields of handle's data file; none (Fits never
  // holds) when the engine cannot describe it.
  void Take(table::TableEngine& tables, table::FileHandle handle);
  // Whether Value may take the fields of image: the places were taken for
  // handle, and image is of the file's record length, which keeps every
  // field inside it. Otherwise GetField answers, with the status of why.
  bool Fits(table::FileHandle handle, const std::string& image) const {
    return handle != 0 && handle == handle_ && image.size() == record_length_;
  }
  // Field number field's bytes in image, as GetField gives them.
  // REQUIRES: Fits(handle, image), 1 <= field <= the file's field count.
  std::string_view Value(const std::string& image, int field) const {
    const Place& place = places_[static_cast<size_t>(field - 1)];
    return std::string_view(image).substr(place.offset, place.length);
  }

 private:
  struct Place {
    uint16_t offset = 0;
    uint8_t length = 0;
  };

  table::FileHandle handle_ = 0;
  size_t record_length_ = 0;
  std::vector<Place> places_;
};

}  // namespace app
