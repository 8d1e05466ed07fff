// xbase64_peer DATA_DIRECTORY WORK_DIRECTORY: the Xbase64 peer of the
// engine workloads, built for i386 by scripts/bench against Debian's
// libxbase64 (its amd64 build misreads 4-byte file fields). Times itself
// and prints one line per workload: "workload<TAB>ns per record or call".
//
//   scan         GetRecord of every record
//   index_build  a new NDX over START+STR(FREQ,8,1): GetRecord, CreateKey
//                and AddKey per record; listed afterwards in key order as
//                "key<TAB>record" lines into WORK_DIRECTORY/xbase64_index.txt;
//                "index_build<TAB>-<TAB>reason" when the library fails
//   seek         FindKey on the keys of the shared seek sequence, in a copy
//                of TIMESKED.NDX; every key must find its record
//
// The times are the best of a few rounds, after a first round that warms
// the caches. A failure prints a message and ends with status 1.
#include <sys/wait.h>
#include <unistd.h>
#include <xbase64/xbase64.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/schedule_records.h"

namespace {

double BestNanoseconds(int rounds, const std::function<bool()>& round) {
  double best = 0;
  for (int i = 0; i <= rounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    if (!round()) return -1;
    const double took =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    if (i == 1 || (i > 1 && took < best)) best = took;
  }
  return best;
}

int Fail(const char* what, int code) {
  std::fprintf(stderr, "xbase64_peer: %s failed (%d)\n", what, code);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: xbase64_peer DATA_DIRECTORY WORK_DIRECTORY\n", stderr);
    return 2;
  }
  const std::string data = std::string(argv[1]) + "/SWSKED.DBF";
  const std::string index_name = std::string(argv[2]) + "/XBASE64.NDX";
  xbXBase xbase;
  xbDbf dbf(&xbase);
  int rc = dbf.OpenDatabase(data.c_str());
  if (rc != XB_NO_ERROR) return Fail("OpenDatabase", rc);
  const xbLong count = dbf.NoOfRecords();

  const double scan = BestNanoseconds(3, [&] {
    for (xbLong r = 1; r <= count; ++r) {
      if (dbf.GetRecord(r) != XB_NO_ERROR) return false;
    }
    return true;
  });
  if (scan < 0) return Fail("GetRecord", 0);
  std::printf("scan\t%.1f\n", scan / count);

  // The build runs in a child process: this library version crashes
  // splitting an interior node once some 800 distinct keys have been added
  // in random order (over a field as over an expression), which then
  // reports the build as skipped.
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    xbNdx ndx(&dbf);
    const auto start = std::chrono::steady_clock::now();
    rc = ndx.CreateIndex(index_name.c_str(), bench::kKeyExpression, XB_NOT_UNIQUE, XB_OVERLAY);
    if (rc != XB_NO_ERROR) _exit(Fail("CreateIndex", rc));
    for (xbLong r = 1; r <= count; ++r) {
      if ((rc = dbf.GetRecord(r)) != XB_NO_ERROR) _exit(Fail("GetRecord", rc));
      if ((rc = ndx.CreateKey(0, 0)) != XB_NO_ERROR) _exit(Fail("CreateKey", rc));
      if ((rc = ndx.AddKey(r)) != XB_NO_ERROR) _exit(Fail("AddKey", rc));
    }
    ndx.CloseIndex();
    const double build =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    std::printf("index_build\t%.1f\n", build / count);
    if ((rc = ndx.OpenIndex(index_name.c_str())) != XB_NO_ERROR) _exit(Fail("OpenIndex", rc));
    const std::string listing = std::string(argv[2]) + "/xbase64_index.txt";
    FILE* out = std::fopen(listing.c_str(), "w");
    if (!out) _exit(Fail("fopen listing", 0));
    char key[bench::kKeyLength + 1];
    for (rc = ndx.GetFirstKey(); rc == XB_NO_ERROR; rc = ndx.GetNextKey()) {
      std::memset(key, 0, sizeof key);
      ndx.GetCurrentKey(key);
      std::fprintf(out, "%s\t%lu\n", key, static_cast<unsigned long>(ndx.GetCurDbfRec()));
    }
    std::fclose(out);
    std::fflush(stdout);
    _exit(0);
  }
  int child_status = 0;
  waitpid(child, &child_status, 0);
  if (WIFSIGNALED(child_status)) {
    std::printf("index_build\t-\tcrashed with signal %d while adding keys\n",
                WTERMSIG(child_status));
  } else if (!WIFEXITED(child_status) || WEXITSTATUS(child_status) != 0) {
    return 1;
  }

  // The seeks run on a copy of this engine's index of the same key.
  const std::string seek_index = std::string(argv[2]) + "/XBSEEK.NDX";
  std::filesystem::copy_file(std::string(argv[1]) + "/TIMESKED.NDX", seek_index,
                             std::filesystem::copy_options::overwrite_existing);
  xbNdx ndx(&dbf);
  if ((rc = ndx.OpenIndex(seek_index.c_str())) != XB_NO_ERROR) return Fail("OpenIndex", rc);
  std::vector<std::string> keys;
  std::vector<uint32_t> numbers = bench::SeekSequence(count, count);
  for (uint32_t n : numbers) keys.push_back(bench::RecordKey(bench::MakeRecord(n, count)));
  long found = 0;
  const double seek = BestNanoseconds(3, [&] {
    found = 0;
    for (size_t i = 0; i < keys.size(); ++i) {
      if (ndx.FindKey(keys[i].c_str()) == XB_FOUND && ndx.GetCurDbfRec() == numbers[i]) ++found;
    }
    return true;
  });
  if (found != count) {
    std::fprintf(stderr, "xbase64_peer: seek found %ld of %ld keys\n", found, count);
    return 1;
  }
  std::printf("seek\t%.1f\n", seek / count);
  ndx.CloseIndex();
  dbf.CloseDatabase();
  return 0;
}
