// Cutting a viewer's bytes into RFB messages (client to server).
#include "remote/frame.h"

#include "platform/display.h"

namespace {
constexpr uint8_t kSecurityNone = 1, kSecurityVncAuth = 2;
constexpr size_t kResponseSize = 16;   // the DES answer to the server's challenge
constexpr size_t kInitSize = 1;        // ClientInit: the shared flag
constexpr int kFirstMinorWithTypeList = 7;   // 3.3 viewers are told the type, later ones choose
// The Mac OS X viewer (3.889) sends no ClientInit after choosing no authentication.
constexpr int kAppleMinor = 889;

// A normal message: a fixed header, then `count` items of `item` bytes, the
// count read big-endian from the header.
struct Kind {
  uint8_t type;
  uint8_t header;
  uint8_t count_at, count_size;   // count_size 0: no items
  uint8_t item;
  bool pass;          // handed on; otherwise dropped (view-only)
  bool negated;       // the extended clipboard gives its length negated
  uint32_t count_max;
  // The header names a part of the screen (x, y, width, height from byte 2).
  // The library answers one that holds no pixel of the screen with an update
  // that announces a rectangle it never sends, and the viewer loses its place
  // in the stream for good: such a request is dropped, and gets no answer.
  bool area;
};
constexpr Kind kKinds[] = {
    {0, 20, 0, 0, 0, true, false, 0, false},                 // SetPixelFormat
    {2, 4, 2, 2, 4, true, false, 1023, false},               // SetEncodings
    {3, 10, 0, 0, 0, true, false, 0, true},                  // FramebufferUpdateRequest
    {4, 8, 0, 0, 0, false, false, 0, false},                 // KeyEvent
    {5, 6, 0, 0, 0, false, false, 0, false},                 // PointerEvent
    {6, 8, 4, 4, 1, false, true, kRfbCutTextMax, false},     // ClientCutText
    {251, 8, 6, 1, 16, true, false, 255, false},             // SetDesktopSize
};
constexpr int kAreaAt = 2;

uint32_t BigEndian(const uint8_t* p, int size) {
  uint32_t v = 0;
  for (int i = 0; i < size; ++i) v = v << 8 | p[i];
  return v;
}

uint32_t Magnitude(uint32_t raw) { return raw & 0x80000000u ? 0u - raw : raw; }

bool Digits(const uint8_t* p, int* value) {
  *value = 0;
  for (int i = 0; i < 3; ++i) {
    if (p[i] < '0' || p[i] > '9') return false;
    *value = *value * 10 + (p[i] - '0');
  }
  return true;
}

// "RFB xxx.yyy\n" with major version 3: the minor version, or -1.
int VersionMinor(const uint8_t* b) {
  int major = 0, minor = 0;
  bool form = b[0] == 'R' && b[1] == 'F' && b[2] == 'B' && b[3] == ' ' && b[7] == '.' &&
              b[11] == '\n' && Digits(b + 4, &major) && Digits(b + 8, &minor);
  return form && major == kRfbServerMajor ? minor : -1;
}

uint8_t Security(const RfbPeer& peer) { return peer.password ? kSecurityVncAuth : kSecurityNone; }

// Whether the part of the screen named at `b` (x, y, width, height, 16 bits
// each) holds no pixel of it.
bool OffTheScreen(const uint8_t* b) {
  uint32_t x = BigEndian(b, 2), y = BigEndian(b + 2, 2);
  uint32_t w = BigEndian(b + 4, 2), h = BigEndian(b + 6, 2);
  return w == 0 || h == 0 || x >= kScreenWidth || y >= kScreenHeight;
}

RfbCut Fixed(size_t size, size_t n) {
  return n < size ? RfbCut{RfbCut::kNeedMore, 0} : RfbCut{RfbCut::kPass, size};
}

RfbCut Normal(const uint8_t* b, size_t n) {
  if (n == 0) return {RfbCut::kNeedMore, 0};
  for (const Kind& k : kKinds) {
    if (k.type != b[0]) continue;
    if (n < k.header) return {RfbCut::kNeedMore, 0};
    uint32_t count = k.count_size ? BigEndian(b + k.count_at, k.count_size) : 0;
    if (k.negated) count = Magnitude(count);
    if (count > k.count_max) return {RfbCut::kRefuse, 0};
    size_t length = k.header + static_cast<size_t>(count) * k.item;
    if (!k.pass || (k.area && OffTheScreen(b + kAreaAt))) return {RfbCut::kDrop, length};
    return n < length ? RfbCut{RfbCut::kNeedMore, 0} : RfbCut{RfbCut::kPass, length};
  }
  return {RfbCut::kRefuse, 0};
}
}  // namespace

RfbPeer RfbNewPeer(bool password) { return {RfbStage::kVersion, password, 0}; }

RfbCut RfbNextMessage(const RfbPeer& peer, const uint8_t* b, size_t n) {
  switch (peer.stage) {
    case RfbStage::kVersion:
      if (n < kRfbVersionSize) return {RfbCut::kNeedMore, 0};
      return VersionMinor(b) < 0 ? RfbCut{RfbCut::kRefuse, 0} : RfbCut{RfbCut::kPass, kRfbVersionSize};
    case RfbStage::kSecurity:
      if (n < 1) return {RfbCut::kNeedMore, 0};
      return b[0] == Security(peer) ? RfbCut{RfbCut::kPass, 1} : RfbCut{RfbCut::kRefuse, 0};
    case RfbStage::kResponse:
      return Fixed(kResponseSize, n);
    case RfbStage::kInit:
      return Fixed(kInitSize, n);
    case RfbStage::kNormal:
      return Normal(b, n);
  }
  return {RfbCut::kRefuse, 0};
}

void RfbTaken(RfbPeer* peer, const uint8_t* message) {
  switch (peer->stage) {
    case RfbStage::kVersion:
      peer->minor = VersionMinor(message);
      if (peer->minor >= kFirstMinorWithTypeList)
        peer->stage = RfbStage::kSecurity;
      else
        peer->stage = peer->password ? RfbStage::kResponse : RfbStage::kInit;
      break;
    case RfbStage::kSecurity:
      if (peer->password)
        peer->stage = RfbStage::kResponse;
      else
        peer->stage = peer->minor == kAppleMinor ? RfbStage::kNormal : RfbStage::kInit;
      break;
    case RfbStage::kResponse:
      peer->stage = RfbStage::kInit;
      break;
    case RfbStage::kInit:
      peer->stage = RfbStage::kNormal;
      break;
    case RfbStage::kNormal:
      break;
  }
}
