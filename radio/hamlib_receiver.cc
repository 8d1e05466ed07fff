// The receiver through Hamlib: the one file of the program that calls it,
// and the only one that knows what Hamlib needs of the platform. Built only
// where Hamlib's header is installed (receiver_unavailable.cc stands in
// otherwise).
//
// Neither program links Hamlib: its library and the many it needs in turn
// would cost every start of swdb and swbrowse several milliseconds and the
// browser megabytes of memory, for a receiver that most runs never open.
// It is loaded when a receiver is first opened, by the soname of the
// library built beside the header (SWB_HAMLIB_SONAME, from the build), and
// its functions are found by name. The header still gives their types and
// Hamlib's constants.
#include <hamlib/rig.h>
#include <pthread.h>
#include <signal.h>

#include <cmath>
#include <mutex>
#include <optional>
#include <utility>

#include "console/shared_library.h"
#include "radio/receiver.h"

// Hamlib 4.5 keeps 752 bytes of each open of its network model after the
// first in a process, past rig_close and rig_cleanup. Builds with
// AddressSanitizer leave its leaks out of their report, so that ours stand
// out.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SWB_ADDRESS_SANITIZER
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(SWB_ADDRESS_SANITIZER)
extern "C" const char* __lsan_default_suppressions() { return "leak:libhamlib.so\n"; }
#endif

namespace radio {

namespace {

static_assert(kDummyModel == RIG_MODEL_DUMMY);
static_assert(kNetworkModel == RIG_MODEL_NETRIGCTL);

// How long Hamlib waits for each answer of the radio, and that it does not
// ask again: a radio that stays silent is reported after about a second
// rather than after the model's own patience, which can be many seconds.
constexpr char kTimeoutMillis[] = "500";
constexpr char kRetries[] = "0";

// The soname ("libhamlib.so.4") of the library that libhamlib-dev installs
// beside the header, read by the build: the version of Hamlib's interface
// that the header describes.
constexpr char kHamlibLibrary[] = SWB_HAMLIB_SONAME;

// Every function of Hamlib this file calls, each once: a field of
// HamlibCalls of the function's own name and type, found by LoadHamlib.
#define SWB_HAMLIB_CALLS(X)   \
  X(rig_init)                 \
  X(rig_token_lookup)         \
  X(rig_set_conf)             \
  X(rig_set_cache_timeout_ms) \
  X(rig_open)                 \
  X(rig_set_freq)             \
  X(rig_set_mode)             \
  X(rig_get_freq)             \
  X(rig_get_mode)             \
  X(rig_strrmode)             \
  X(rig_close)                \
  X(rig_cleanup)              \
  X(rigerror2)                \
  X(rig_set_debug)

struct HamlibCalls {
#define SWB_HAMLIB_FIELD(name) decltype(&::name) name = nullptr;
  SWB_HAMLIB_CALLS(SWB_HAMLIB_FIELD)
#undef SWB_HAMLIB_FIELD
};

// Sets function to the address of the function of that name; false, with
// the loader's reason in error, when the library has none.
template <typename Function>
bool FindCall(console::SharedLibrary library, const char* name, Function*& function,
              std::string& error) {
  const console::SymbolLookup symbol = console::FindSymbol(library, name);
  if (symbol.address == nullptr) {
    error = symbol.error;
    return false;
  }
  function = reinterpret_cast<Function*>(symbol.address);
  return true;
}

// Loads Hamlib (a load after the first finds it loaded) and finds every
// function; nullopt, with the loader's reason in error, when the library
// or one of its functions or of the libraries it needs is missing.
std::optional<HamlibCalls> LoadHamlib(std::string& error) {
  const console::LibraryLoad load = console::LoadSharedLibrary(kHamlibLibrary);
  if (!load.library) {
    error = load.error;
    return std::nullopt;
  }
  HamlibCalls calls;
  bool found = true;
#define SWB_HAMLIB_FIND(name) found = found && FindCall(*load.library, #name, calls.name, error);
  SWB_HAMLIB_CALLS(SWB_HAMLIB_FIND)
#undef SWB_HAMLIB_FIND
  if (!found) return std::nullopt;
  return calls;
}

// Hamlib's own text for a status, without the line end it carries.
std::string ErrorText(const HamlibCalls& hamlib, int status) {
  std::string text = hamlib.rigerror2(status);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

rmode_t HamlibMode(Mode mode) {
  switch (mode) {
    case Mode::kUsb:
      return RIG_MODE_USB;
    case Mode::kLsb:
      return RIG_MODE_LSB;
    case Mode::kAm:
      break;
  }
  return RIG_MODE_AM;
}

// Hamlib reports on stderr by default, which would write across the
// browse screen; our callers show its errors themselves.
void SilenceHamlib(const HamlibCalls& hamlib) {
  static std::once_flag once;
  std::call_once(once, [&hamlib] { hamlib.rig_set_debug(RIG_DEBUG_NONE); });
}

// The program's signals (a resized window, a termination signal, a
// hang-up) stay off this thread while Hamlib waits for the radio: one
// taken here would cut the wait short and fail the call. Held back here,
// they go to the main thread, whose handlers take them. (A write to a
// socket whose other end has gone raises no SIGPIPE: Hamlib's network
// open sets it to be ignored.)
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous_);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

class HamlibReceiver : public Receiver {
 public:
  explicit HamlibReceiver(RigChoice choice) : choice_(std::move(choice)) {}
  ~HamlibReceiver() override {
    SignalsHeld held;
    Close();
  }
  HamlibReceiver(const HamlibReceiver&) = delete;
  HamlibReceiver& operator=(const HamlibReceiver&) = delete;

  Answer Tune(const TuneRequest& request) override {
    SignalsHeld held;
    if (Answer opened = Open(); !opened.ok) return opened;
    int status = hamlib_->rig_set_freq(rig_, RIG_VFO_CURR, std::round(request.khz * 1000));
    if (status == RIG_OK) {
      status =
          hamlib_->rig_set_mode(rig_, RIG_VFO_CURR, HamlibMode(request.mode), RIG_PASSBAND_NORMAL);
    }
    return Finished(status);
  }

  Answer Read(Reading& reading) override {
    SignalsHeld held;
    if (Answer opened = Open(); !opened.ok) return opened;
    freq_t hertz = 0;
    int status = hamlib_->rig_get_freq(rig_, RIG_VFO_CURR, &hertz);
    rmode_t mode = RIG_MODE_NONE;
    pbwidth_t width = 0;
    if (status == RIG_OK) status = hamlib_->rig_get_mode(rig_, RIG_VFO_CURR, &mode, &width);
    if (status == RIG_OK) reading = {hertz / 1000, hamlib_->rig_strrmode(mode)};
    return Finished(status);
  }

 private:
  // Hamlib is loaded and the rig handle made and opened on the first call
  // and kept open; a failure leaves none, so that the next call starts
  // afresh.
  Answer Open() {
    if (rig_ != nullptr) return {true, ""};
    const std::string not_opened = "Receiver not opened (" + RigDescription(choice_) + "): ";
    if (!hamlib_) {
      std::string why;
      hamlib_ = LoadHamlib(why);
      if (!hamlib_) return {false, not_opened + "Hamlib could not be loaded (" + why + ")"};
      SilenceHamlib(*hamlib_);
    }
    RIG* rig = hamlib_->rig_init(static_cast<rig_model_t>(choice_.model));
    if (rig == nullptr) return {false, not_opened + "Hamlib has no such model"};
    const std::pair<const char*, std::string> settings[] = {
        {"rig_pathname", choice_.device}, {"timeout", kTimeoutMillis}, {"retry", kRetries}};
    int status = RIG_OK;
    for (const auto& setting : settings) {
      if (setting.second.empty() || status != RIG_OK) continue;
      status = hamlib_->rig_set_conf(rig, hamlib_->rig_token_lookup(rig, setting.first),
                                     setting.second.c_str());
    }
    // Every call goes to the radio: Hamlib's cache would answer a read
    // with what it last heard, and may leave out a tune to the frequency
    // it believes the radio has, which the dial may have left since.
    if (status == RIG_OK) status = hamlib_->rig_set_cache_timeout_ms(rig, HAMLIB_CACHE_ALL, 0);
    if (status == RIG_OK) status = hamlib_->rig_open(rig);
    if (status != RIG_OK) {
      hamlib_->rig_cleanup(rig);
      return {false, not_opened + ErrorText(*hamlib_, status)};
    }
    rig_ = rig;
    return {true, ""};
  }

  // A hard failure (the port or the radio gone, no answer) closes the
  // receiver so that the next call opens it again; a refusal of the value
  // (a frequency out of range, a mode it lacks) keeps it open.
  Answer Finished(int status) {
    if (status == RIG_OK) return {true, ""};
    const std::string text = "Receiver error: " + ErrorText(*hamlib_, status);
    if (!RIG_IS_SOFT_ERRCODE(std::abs(status))) Close();
    return {false, text};
  }

  void Close() {
    if (rig_ == nullptr) return;
    hamlib_->rig_close(rig_);
    hamlib_->rig_cleanup(rig_);
    rig_ = nullptr;
  }

  const RigChoice choice_;
  std::optional<HamlibCalls> hamlib_;  // loaded by the first Open
  RIG* rig_ = nullptr;
};

}  // namespace

std::unique_ptr<Receiver> MakeReceiver(const RigChoice& choice) {
  return std::make_unique<HamlibReceiver>(choice);
}

bool ReceiverControlBuilt() { return true; }

}  // namespace radio
