// The publisher's JSON: two snapshots of the display's state taken from the
// input (every byte of the records, then the keys, the switch and the link),
// the events between them and a screenshot's event, each written as the
// publisher writes it. An input is the records and panel of the first
// snapshot, those of the second, then the events' time and the screenshot's
// mode. Besides the sanitizers it checks that every text fits the publisher's
// buffer and is one valid JSON object in valid UTF-8, with a small validator
// of its own (RFC 8259), and that a buffer too small gives no text at all.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/records.h"
#include "fuzz_count.h"
#include "mqtt/state.h"

namespace {
constexpr size_t kJsonBytes = 1024;               // as the publisher's buffer
constexpr size_t kEventsMax = 2 + 1 + kPanelKeys + 1;   // messages, link, keys, switch
constexpr uint64_t kLastSecond = 253402300799;    // 9999-12-31T23:59:59Z
constexpr long kNanoseconds = 1000000000;
constexpr int kSwitchPositions = 5;

struct Reader {
  const uint8_t* data;
  size_t size, at;
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  uint64_t Bytes(int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | Byte();
    return v;
  }
};

void Check(bool ok, const char* what, const char* json) {
  if (ok) return;
  std::fprintf(stderr, "mqtt json fuzz: %s: %s\n", what, json);
  std::abort();
}

// A recursive-descent check of one JSON value; `p` moves past it.
struct Json {
  const char* p;
  int depth = 0;
  static constexpr int kDepthMax = 16;

  void Space() {
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
  }
  bool Word(const char* w) {
    size_t n = std::strlen(w);
    if (std::strncmp(p, w, n) != 0) return false;
    p += n;
    return true;
  }
  static bool Hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  }
  static unsigned HexValue(const char* h) {
    unsigned v = 0;
    for (int i = 0; i < 4; ++i)
      v = v << 4 | static_cast<unsigned>(h[i] <= '9' ? h[i] - '0' : (h[i] | 0x20) - 'a' + 10);
    return v;
  }
  bool Escape4(unsigned* v) {
    if (!(Hex(p[0]) && Hex(p[1]) && Hex(p[2]) && Hex(p[3]))) return false;
    *v = HexValue(p);
    p += 4;
    return true;
  }
  // \uXXXX, a surrogate only as a whole pair.
  bool Unicode() {
    unsigned v;
    if (!Escape4(&v)) return false;
    if (v >= 0xDC00 && v <= 0xDFFF) return false;
    if (v < 0xD800 || v > 0xDBFF) return true;
    unsigned low;
    return Word("\\u") && Escape4(&low) && low >= 0xDC00 && low <= 0xDFFF;
  }
  // One UTF-8 sequence of 2..4 bytes: no overlong form, no surrogate, up to U+10FFFF.
  bool Utf8() {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    int n = u[0] >= 0xF0 ? 4 : u[0] >= 0xE0 ? 3 : 2;
    if (u[0] < 0xC2 || u[0] > 0xF4) return false;
    unsigned v = u[0] & (0x7F >> n);
    for (int i = 1; i < n; ++i) {
      if ((u[i] & 0xC0) != 0x80) return false;
      v = v << 6 | (u[i] & 0x3F);
    }
    bool shortest = n == 2 || (n == 3 && v >= 0x800) || (n == 4 && v >= 0x10000);
    if (!shortest || (v >= 0xD800 && v <= 0xDFFF) || v > 0x10FFFF) return false;
    p += n;
    return true;
  }
  bool String() {
    if (*p++ != '"') return false;
    for (;;) {
      auto c = static_cast<unsigned char>(*p);
      if (c == '"') {
        ++p;
        return true;
      }
      if (c < 0x20) return false;   // the end of the text among them
      if (c >= 0x80) {
        if (!Utf8()) return false;
        continue;
      }
      ++p;
      if (c != '\\') continue;
      char e = *p++;
      if (e == 'u') {
        if (!Unicode()) return false;
      } else if (!std::strchr("\"\\/bfnrt", e) || e == 0) {
        return false;
      }
    }
  }
  bool Digits() {
    if (*p < '0' || *p > '9') return false;
    while (*p >= '0' && *p <= '9') ++p;
    return true;
  }
  bool Number() {
    if (*p == '-') ++p;
    if (*p == '0') {
      ++p;
    } else if (!Digits()) {
      return false;
    }
    if (*p == '.' && (++p, !Digits())) return false;
    if (*p == 'e' || *p == 'E') {
      ++p;
      if (*p == '+' || *p == '-') ++p;
      if (!Digits()) return false;
    }
    return true;
  }
  // Members or elements up to `close`, comma-separated.
  bool Items(char close, bool members) {
    ++p;
    Space();
    if (*p == close) return ++p, true;
    for (;;) {
      if (members) {
        Space();
        if (*p != '"' || !String()) return false;
        Space();
        if (*p++ != ':') return false;
      }
      if (!Value()) return false;
      Space();
      if (*p == close) return ++p, true;
      if (*p++ != ',') return false;
    }
  }
  bool Value() {
    Space();
    if (++depth > kDepthMax) return false;
    bool ok = *p == '{'   ? Items('}', true)
              : *p == '[' ? Items(']', false)
              : *p == '"' ? String()
              : *p == 't' ? Word("true")
              : *p == 'f' ? Word("false")
              : *p == 'n' ? Word("null")
                          : Number();
    --depth;
    return ok;
  }
};

// One object and nothing after it.
void CheckJson(const char* text) {
  Json j{text};
  j.Space();
  Check(*j.p == '{', "not an object", text);
  Check(j.Value(), "not valid JSON", text);
  j.Space();
  Check(*j.p == 0, "more after the object", text);
}

// The text the publisher sends, and the same into a buffer a byte too small.
template <typename T>
void CheckText(bool (*write)(const T&, char*, size_t), const T& what) {
  static char text[kJsonBytes], small[kJsonBytes];
  Check(write(what, text, sizeof text), "does not fit the publisher's buffer", "");
  CheckJson(text);
  size_t n = std::strlen(text);
  Check(!write(what, small, n), "a text cut short but taken", text);
}

MqttState Snapshot(Reader& in) {
  for (int r = 0; r < kRecords; ++r)
    for (int i = 0; i < LEN[r]; ++i) RecordBytes(r)[i] = in.Byte();
  int16_t* keys[kPanelKeys] = {&Fn1, &Fn2, &Fn3, &Fn4};
  uint8_t k = in.Byte();
  for (int i = 0; i < kPanelKeys; ++i) *keys[i] = (k >> i) & 1;
  Prep = in.Byte() % kSwitchPositions;
  ComErr = in.Byte() & 1;
  MqttState st;
  TakeState(&st);
  return st;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzx::CountAs("mqtt_json", "pairs of snapshots written");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, size, 0};
  fuzzx::CountOne();
  MqttState before = Snapshot(in), now = Snapshot(in);
  CheckText(StateJson, before);
  CheckText(StateJson, now);
  timespec time{static_cast<time_t>(in.Bytes(5) % (kLastSecond + 1)),
                static_cast<long>(in.Bytes(4) % kNanoseconds)};
  MqttEvent events[kEventsMax];
  size_t n = StateEvents(before, now, time, events, kEventsMax);
  for (size_t i = 0; i < n; ++i) CheckText(EventJson, events[i]);
  MqttEvent shot{time, EventKind::Screenshot, MsgKind::None, in.Byte(), 0, false};
  CheckText(EventJson, shot);
  return 0;
}
