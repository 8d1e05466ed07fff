#include "console/key_decoder.h"

#include <array>
#include <optional>

#include "console/cp437.h"
#include "console/keys.h"

namespace console {
namespace {

constexpr char kEscByte = '\x1b';
// A control sequence longer than this is not a key: it is swallowed whole.
constexpr size_t kMaxSequence = 32;
constexpr int kMaxParameters = 4;

// xterm's modifier parameter m encodes the held keys in m - 1.
constexpr int kShift = 1;
constexpr int kAlt = 2;
constexpr int kCtrl = 4;
constexpr int kMeta = 8;

DecodeResult Key(std::string key, size_t consumed) {
  return {DecodeKind::kKey, std::move(key), consumed};
}
DecodeResult Swallow(size_t consumed) { return {DecodeKind::kSwallowed, "", consumed}; }
DecodeResult NeedMore() { return {}; }

// How long the terminal has been quiet, against the Esc wait.
struct Quiet {
  int64_t millis;
  int wait_millis;
  bool settled() const { return millis >= wait_millis; }
};

// The input stops inside a key: wait for the rest, or once the terminal
// has been quiet long enough, drop what came.
DecodeResult Incomplete(size_t have, const Quiet& quiet) {
  return quiet.settled() ? Swallow(have) : NeedMore();
}

// The PC scan codes of the cursor and function keys with Shift, Ctrl and
// Alt held. Alt goes before Ctrl, Ctrl before Shift, as on a PC keyboard;
// Shift leaves the cursor keys as they are.
struct ModifiedKey {
  uint8_t plain, shift, ctrl, alt;
};

constexpr ModifiedKey kModifiedKeys[] = {
    {kF1, 84, 94, 104},
    {kF2, 85, 95, 105},
    {kF3, 86, 96, 106},
    {kF4, 87, 97, 107},
    {kF5, 88, 98, 108},
    {kF6, 89, 99, 109},
    {kF7, 90, 100, 110},
    {kF8, 91, 101, 111},
    {kF9, 92, 102, 112},
    {kF10, 93, 103, 113},
    {kF11, 135, 137, 139},
    {kF12, 136, 138, 140},
    {kHome, kHome, kCtrlHome, 151},
    {kUp, kUp, 141, 152},
    {kPgUp, kPgUp, kCtrlPgUp, 153},
    {kLeft, kLeft, kCtrlLeft, 155},
    {kRight, kRight, kCtrlRight, 157},
    {kEnd, kEnd, kCtrlEnd, 159},
    {kDown, kDown, 145, 160},
    {kPgDn, kPgDn, kCtrlPgDn, 161},
    {kIns, kIns, 146, 162},
    {kDel, kDel, 147, 163},
};

uint8_t WithModifiers(uint8_t scan, int modifiers) {
  for (const ModifiedKey& k : kModifiedKeys) {
    if (k.plain != scan) continue;
    if (modifiers & (kAlt | kMeta)) return k.alt;
    if (modifiers & kCtrl) return k.ctrl;
    if (modifiers & kShift) return k.shift;
    return k.plain;
  }
  return scan;
}

DecodeResult Extended(uint8_t scan, int modifiers, size_t consumed) {
  return Key(ExtendedKey(WithModifiers(scan, modifiers)), consumed);
}

// The modifier bits of xterm's parameter m (absent or 1: none).
int ModifierBits(int m) { return m > 1 ? m - 1 : 0; }

// The key of a "CSI n ~" sequence.
uint8_t TildeKey(int n) {
  switch (n) {
    case 1:
    case 7:
      return kHome;
    case 2:
      return kIns;
    case 3:
      return kDel;
    case 4:
    case 8:
      return kEnd;
    case 5:
      return kPgUp;
    case 6:
      return kPgDn;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return static_cast<uint8_t>(kF1 + n - 11);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return static_cast<uint8_t>(kF6 + n - 17);
    case 23:
      return kF11;
    case 24:
      return kF12;
    default:
      return 0;
  }
}

// The key of a final letter shared by CSI and SS3 forms ("ESC [ A",
// "ESC O A", "ESC [ 1 ; 5 A").
uint8_t LetterKey(char final) {
  switch (final) {
    case 'A':
      return kUp;
    case 'B':
      return kDown;
    case 'C':
      return kRight;
    case 'D':
      return kLeft;
    case 'H':
      return kHome;
    case 'F':
      return kEnd;
    case 'P':
      return kF1;
    case 'Q':
      return kF2;
    case 'R':
      return kF3;
    case 'S':
      return kF4;
    default:
      return 0;
  }
}

// A character key reported with its modifiers ("CSI 27 ; m ; c ~" and
// "CSI c ; m u"): Ctrl+Enter is Ctrl+J (10), Shift+Tab its own key, other
// keys count as typed without their modifiers when these are only Shift.
DecodeResult CharacterKey(int code, int modifiers, size_t consumed) {
  if (modifiers & (kAlt | kMeta)) return Swallow(consumed);
  if (code == kEnter) return Key(OrdinaryKey((modifiers & kCtrl) ? kCtrlEnter : kEnter), consumed);
  if (code == kTab) {
    if (modifiers & kShift) return Key(ExtendedKey(kShiftTab), consumed);
    return Key(OrdinaryKey(kTab), consumed);
  }
  if (modifiers & kCtrl) return Swallow(consumed);
  if (code == 127 || code == kBackspace) return Key(OrdinaryKey(kBackspace), consumed);
  if (code == kEsc) return Key(OrdinaryKey(kEsc), consumed);
  if (code >= 0x20 && code < 0x7F) return Key(OrdinaryKey(static_cast<uint8_t>(code)), consumed);
  return Swallow(consumed);
}

struct Sequence {
  std::array<int, kMaxParameters> parameters{};
  int count = 0;        // parameters given (an empty one counts as 0)
  bool marked = false;  // a private marker (< = > ?) or intermediate byte
  char final = 0;
  size_t length = 0;  // bytes from the Esc through the final byte
};

// Reads the parameters, intermediates and final byte of a sequence whose
// parameters start at input[start]. Answers false while the final byte is
// still to come; a byte that cannot stand in a sequence ends it there with
// final 0.
bool ReadSequence(std::string_view input, size_t start, Sequence& seq) {
  size_t i = start;
  bool in_parameter = false;
  for (; i < input.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(input[i]);
    if (c >= '0' && c <= '9') {
      if (!in_parameter) {
        in_parameter = true;
        ++seq.count;
      }
      int& p = seq.parameters[std::min(seq.count, kMaxParameters) - 1];
      if (seq.count <= kMaxParameters && p < 10000) p = p * 10 + (c - '0');
    } else if (c == ';' || c == ':') {
      if (!in_parameter) ++seq.count;
      in_parameter = false;
    } else if ((c == '$' && !seq.marked) || (c >= 0x40 && c <= 0x7E)) {
      // rxvt ends its Shift forms with '$', which is elsewhere an
      // intermediate byte (as after a private marker).
      seq.final = static_cast<char>(c);
      seq.length = i + 1;
      return true;
    } else if ((c >= '<' && c <= '?') || (c >= 0x20 && c <= 0x2F)) {
      seq.marked = true;
    } else {
      seq.length = i;
      return true;
    }
  }
  return false;
}

int Parameter(const Sequence& seq, int index) {
  return index < std::min(seq.count, kMaxParameters) ? seq.parameters[index] : 0;
}

// After "ESC [" (CSI), at input[start].
DecodeResult DecodeCsi(std::string_view input, size_t start, const Quiet& quiet) {
  // The Linux console's F1-F5: "ESC [ [ A" ... "ESC [ [ E".
  if (start < input.size() && input[start] == '[') {
    if (start + 1 >= input.size()) return Incomplete(input.size(), quiet);
    const char f = input[start + 1];
    if (f >= 'A' && f <= 'E')
      return Key(ExtendedKey(static_cast<uint8_t>(kF1 + f - 'A')), start + 2);
    return Swallow(start + 2);
  }
  Sequence seq;
  // A sequence is swallowed through its end even when it is longer than any
  // key's: giving up early would let its remaining bytes, arriving in a
  // later read, through as typed characters.
  if (!ReadSequence(input, start, seq)) return Incomplete(input.size(), quiet);
  if (seq.final == 0 || seq.marked || seq.length > kMaxSequence) return Swallow(seq.length);
  const int modifiers = ModifierBits(Parameter(seq, 1));
  switch (seq.final) {
    case '~':
      if (Parameter(seq, 0) == 27) {
        return CharacterKey(Parameter(seq, 2), ModifierBits(Parameter(seq, 1)), seq.length);
      }
      if (const uint8_t key = TildeKey(Parameter(seq, 0))) {
        return Extended(key, modifiers, seq.length);
      }
      return Swallow(seq.length);
    // rxvt marks Shift with '$', Ctrl with '^' and both with '@' in place
    // of '~'.
    case '$':
    case '^':
    case '@':
      if (const uint8_t key = TildeKey(Parameter(seq, 0))) {
        const int held = seq.final == '$' ? kShift : seq.final == '^' ? kCtrl : kCtrl | kShift;
        return Extended(key, held, seq.length);
      }
      return Swallow(seq.length);
    case 'u':
      return CharacterKey(Parameter(seq, 0), modifiers, seq.length);
    case 'Z':
      return Key(ExtendedKey(kShiftTab), seq.length);
    // rxvt's Shift+arrows: the arrows themselves.
    case 'a':
    case 'b':
    case 'c':
    case 'd':
      return Key(ExtendedKey(LetterKey(static_cast<char>(seq.final - 'a' + 'A'))), seq.length);
    default:
      if (const uint8_t key = LetterKey(seq.final)) return Extended(key, modifiers, seq.length);
      return Swallow(seq.length);
  }
}

// After "ESC O" (SS3), at input[start]: application-mode cursor keys, F1-F4,
// the keypad, and rxvt's Ctrl+arrows in lower case.
DecodeResult DecodeSs3(std::string_view input, size_t start, const Quiet& quiet) {
  Sequence seq;
  if (!ReadSequence(input, start, seq)) return Incomplete(input.size(), quiet);
  if (seq.final == 0 || seq.marked) return Swallow(seq.length);
  const int modifiers = ModifierBits(seq.count == 1 ? Parameter(seq, 0) : Parameter(seq, 1));
  const char f = seq.final;
  if (f == 'd') return Key(ExtendedKey(kCtrlLeft), seq.length);
  if (f == 'c') return Key(ExtendedKey(kCtrlRight), seq.length);
  if (f == 'M') return Key(OrdinaryKey(kEnter), seq.length);
  // The keypad in application mode: "ESC O p" is 0 ... "ESC O y" is 9, and
  // j k l m n o are * + , - . /.
  static constexpr std::string_view kKeypad = "*+,-./0123456789";
  if (f >= 'j' && f <= 'y')
    return Key(OrdinaryKey(static_cast<uint8_t>(kKeypad[f - 'j'])), seq.length);
  if (const uint8_t key = LetterKey(f)) return Extended(key, modifiers, seq.length);
  return Swallow(seq.length);
}

// Esc and the sequences that start with it.
DecodeResult DecodeEscape(std::string_view input, const Quiet& quiet) {
  if (input.size() == 1) return quiet.settled() ? Key(OrdinaryKey(kEsc), 1) : NeedMore();
  const char second = input[1];
  if (second == '[') return DecodeCsi(input, 2, quiet);
  if (second == 'O') return DecodeSs3(input, 2, quiet);
  if (second == kEscByte) {
    // Alt with a sequence ("ESC ESC [ A") is swallowed whole; two Esc keys
    // in a row give the first at once.
    if (input.size() == 2) return quiet.settled() ? Key(OrdinaryKey(kEsc), 1) : NeedMore();
    if (input[2] == '[' || input[2] == 'O') {
      const DecodeResult inner = DecodeEscape(input.substr(1), quiet);
      if (inner.kind == DecodeKind::kNeedMore) return inner;
      return Swallow(inner.consumed + 1);
    }
    return Key(OrdinaryKey(kEsc), 1);
  }
  // Esc and one more character: that character with Alt, which has no code.
  const unsigned char c = static_cast<unsigned char>(second);
  size_t length = 1;
  if (c >= 0xC0) length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
  if (input.size() < 1 + length) return Incomplete(input.size(), quiet);
  return Swallow(1 + length);
}

// A UTF-8 character of two to four bytes: its CP437 byte when that lies in
// 0x80-0xFF, else swallowed.
DecodeResult DecodeUtf8(std::string_view input, const Quiet& quiet) {
  const unsigned char lead = static_cast<unsigned char>(input[0]);
  size_t length;
  char32_t code;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
  } else {
    return Swallow(1);
  }
  for (size_t i = 1; i < length; ++i) {
    if (i >= input.size()) return Incomplete(input.size(), quiet);
    const unsigned char c = static_cast<unsigned char>(input[i]);
    if ((c & 0xC0) != 0x80) return Swallow(i);
    code = (code << 6) | (c & 0x3F);
  }
  // An overlong form or a surrogate is no character.
  static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kLeast[length] || (code >= 0xD800 && code <= 0xDFFF)) return Swallow(length);
  const std::optional<uint8_t> byte = CodePointToCp437(code);
  if (byte && *byte >= 0x80) return Key(OrdinaryKey(*byte), length);
  return Swallow(length);
}

}  // namespace

DecodeResult DecodeKey(std::string_view input, int64_t quiet_millis, int esc_wait_millis) {
  if (input.empty()) return NeedMore();
  const Quiet quiet{quiet_millis, esc_wait_millis};
  const unsigned char c = static_cast<unsigned char>(input[0]);
  if (c == kEscByte) return DecodeEscape(input, quiet);
  if (c == 0x7F || c == kBackspace) return Key(OrdinaryKey(kBackspace), 1);
  // Ctrl+Space sends code 0, which would read as the start of an extended key.
  if (c == 0) return Swallow(1);
  if (c < 0x80) return Key(OrdinaryKey(c), 1);
  return DecodeUtf8(input, quiet);
}

}  // namespace console
