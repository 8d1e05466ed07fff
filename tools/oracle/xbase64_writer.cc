// Writes a data file and two indexes with Xbase64, then lists each index in
// Xbase64's own order; swdb's tests compare that listing with swdb keys.
// Built for i386 at test time (Debian's amd64 build of Xbase64 misreads its
// own 4-byte file fields):
//   g++ -m32 -D_FILE_OFFSET_BITS=64 xbase64_writer.cc libxbase64.so.1
//
//   xbase64_writer COUNT   in the current directory: XB.DBF (NAME C 12,
//                          FREQ N 8 2), NAMES.NDX on NAME and FREQS.NDX on
//                          FREQ, COUNT records; then per index a line with
//                          its name and one line per entry: record number,
//                          a tab, the key (numbers as %.17g)
#include <xbase64/xbase64.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void Check(xbShort rc, const char* what) {
  if (rc != XB_NO_ERROR) {
    std::fprintf(stderr, "%s failed: %d\n", what, rc);
    std::exit(1);
  }
}

void List(xbNdx& index, const char* name, bool numeric) {
  std::printf("%s\n", name);
  char key[64];
  for (xbShort rc = index.GetFirstKey(); rc == XB_NO_ERROR; rc = index.GetNextKey()) {
    std::memset(key, 0, sizeof key);
    index.GetCurrentKey(key);
    if (numeric) {
      double value = 0;
      std::memcpy(&value, key, sizeof value);
      std::printf("%lu\t%.17g\n", static_cast<unsigned long>(index.GetCurDbfRec()), value);
    } else {
      std::printf("%lu\t%.12s\n", static_cast<unsigned long>(index.GetCurDbfRec()), key);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const long count = argc > 1 ? std::atol(argv[1]) : 0;
  xbSchema schema[] = {{"NAME", XB_CHAR_FLD, 12, 0}, {"FREQ", XB_NUMERIC_FLD, 8, 2}, {"", 0, 0, 0}};
  xbXBase x;
  xbDbf file(&x);
  file.AutoLockOff();
  file.SetVersion(3);
  xbNdx names(&file);
  xbNdx freqs(&file);
  Check(file.CreateDatabase("XB.DBF", schema, XB_OVERLAY), "CreateDatabase");
  Check(names.CreateIndex("NAMES.NDX", "NAME", XB_NOT_UNIQUE, XB_OVERLAY), "CreateIndex NAME");
  Check(freqs.CreateIndex("FREQS.NDX", "FREQ", XB_NOT_UNIQUE, XB_OVERLAY), "CreateIndex FREQ");
  unsigned long seed = 12345;
  for (long i = 0; i < count; ++i) {
    seed = seed * 1103515245 + 12345;
    char name[16];
    std::snprintf(name, sizeof name, "ST%03lu", (seed >> 16) % 300);
    char freq[16];
    std::snprintf(freq, sizeof freq, "%.2f",
                  static_cast<double>((seed >> 8) % 3000000) / 100.0 - 5000);
    file.BlankRecord();
    Check(file.PutField("NAME", name), "PutField NAME");
    Check(file.PutField("FREQ", freq), "PutField FREQ");
    Check(file.AppendRecord(), "AppendRecord");
  }
  List(names, "NAMES.NDX", false);
  List(freqs, "FREQS.NDX", true);
  file.CloseDatabase();
  return 0;
}
