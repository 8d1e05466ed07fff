// The places FormatRow takes field values from give what GetField gives.
#include "app/field_places.h"

#include <gtest/gtest.h>

#include "app/browser_test_util.h"

namespace app::testing {
namespace {

// Reads every record of a small data file through the table engine and holds each field that
// FieldPlaces cuts from the image against GetField's answer. The same images then show when the
// places must not be used: another handle, no handle, a wrong length or a closed file.
class FieldPlacesTest : public DatabaseTest {
 protected:
  table::FileHandle Open(table::TableEngine& tables, const std::string& name) {
    table::FileHandle handle = 0;
    table::StatusCode status = 0;
    int16_t file_type = 0;
    tables.OpenDataFile(handle, status, name, file_type, table::kOpenExisting);
    EXPECT_EQ(status, 0) << name;
    return handle;
  }
};

TEST_F(FieldPlacesTest, ValuesAreGetFieldsForEveryFieldAndRecord) {
  // With the leading byte the fields start at 1, 5, 12, 13, 21 and 46, so X ends an image of 300
  // bytes.
  const std::vector<FixtureField> fields = {{"START", 'C', 4, 0},    {"FREQ", 'N', 7, 1},
                                            {"ON", 'L', 1, 0},       {"SINCE", 'D', 8, 0},
                                            {"STATION", 'C', 25, 0}, {"X", 'C', 254, 0}};
  CreateDataFile("ONE", fields,
                 {{{"0000", " 5000.0", "T", "19980704", "WWV Time Signal", "tail"}},
                  {{"2359", "29999.0", "F", "        ", "", std::string(254, 'z')}, true},
                  {{}}});
  CreateDataFile("TWO", {{"A", 'C', 3, 0}}, {{{"abc"}}});
  table::TableEngine tables(system_);
  const table::FileHandle one = Open(tables, "ONE");
  const table::FileHandle two = Open(tables, "TWO");
  FieldPlaces places;
  places.Take(tables, one);
  for (double record = 1; record <= 3; ++record) {
    table::StatusCode status = 0;
    std::string image;
    tables.ReadRecord(one, status, record, image);
    ASSERT_EQ(status, 0);
    // Value checks nothing itself, so the field loop must not run unless this holds.
    ASSERT_TRUE(places.Fits(one, image)) << record;
    for (int16_t field = 1; field <= static_cast<int16_t>(fields.size()); ++field) {
      int16_t number = field;
      std::string name, value;
      tables.GetField(one, status, number, name, value, image);
      ASSERT_EQ(status, 0);
      EXPECT_EQ(places.Value(image, field), value) << record << " " << field;
    }
    // Where GetField would refuse the image, or look at another file, the
    // places do not fit and GetField answers.
    EXPECT_FALSE(places.Fits(two, image));
    EXPECT_FALSE(places.Fits(0, image));
    // 301 bytes here and 299 below: the length must match exactly.
    EXPECT_FALSE(places.Fits(one, image + " "));
    image.pop_back();
    EXPECT_FALSE(places.Fits(one, image));
  }
  // Places taken for a handle that is no longer open fit nothing.
  table::FileHandle closed = two;
  // Closing works on a copy, so two keeps the old handle number for Take.
  table::StatusCode status = 0;
  tables.CloseDataFile(closed, status, table::kCloseStopOnHeaderFailure);
  ASSERT_EQ(status, 0);
  places.Take(tables, two);
  // The image has TWO's record length of 4; Take has reset the stored handle to 0, so two no
  // longer matches.
  EXPECT_FALSE(places.Fits(two, " abc"));
}

}  // namespace
}  // namespace app::testing
