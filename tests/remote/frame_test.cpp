// Cutting what a viewer sends into messages: the handshake of each protocol
// version, the messages handed on and dropped, and what closes the connection.
#include "remote/frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
using Bytes = std::vector<uint8_t>;

Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }
// A part written as {1} is one byte of value 1, not one zero byte; runs of a given length come
// from Zeros.
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// The parentheses matter: braces would be read as a list of the two values n and 0.
Bytes Zeros(size_t n) { return Bytes(n, 0); }

const char* Name(RfbCut::Verdict v) {
  // Indexed by the verdict's value, so the names must stay in the order of the enumerators, and a
  // new verdict needs its name here.
  static const char* const kNames[] = {"need more", "pass", "drop", "refuse"};
  return kNames[v];
}

// Feeds the stream message by message; the verdicts and lengths in order, and
// the stage it ends in. A message shorter than its cut is "need more".
struct Fed {
  // Pass and drop are followed by their length, need more and refuse are not, and either of those
  // two ends the text: "pass 12 pass 1 need more".
  std::string cuts;
  RfbStage stage;
};
// The peer is taken by value, so the caller's stays as it was and one peer can serve many cases. A
// stream used up to its last byte ends in "need more", from the final call with nothing left.
Fed Feed(RfbPeer peer, const Bytes& stream) {
  Fed r{"", peer.stage};
  size_t at = 0;
  // Bounds the loop, so that a cut of length 0 fails the comparison instead of hanging the test.
  for (int guard = 0; guard < 100; ++guard) {
    RfbCut cut = RfbNextMessage(peer, stream.data() + at, stream.size() - at);
    if (!r.cuts.empty()) r.cuts += ' ';
    r.cuts += Name(cut.verdict);
    if (cut.verdict == RfbCut::kNeedMore || cut.verdict == RfbCut::kRefuse) break;
    r.cuts += ' ';
    r.cuts += std::to_string(cut.length);
    // Moves the peer to its next stage, which decides how the following bytes are cut, so it comes
    // after every pass or drop and before the next cut.
    RfbTaken(&peer, stream.data() + at);
    at += cut.length;
    // Going on would make the unsigned stream.size() - at wrap to a huge length. The 1 MiB
    // clipboard case stops here with 9 bytes given and 1048584 cut.
    if (at > stream.size()) break;   // a dropped message longer than what came
  }
  r.stage = peer.stage;
  return r;
}

TEST(RfbFrame, HandshakesOfEachVersionEndInNormalMessages) {
  const Bytes v38 = B("RFB 003.008\n"), v33 = B("RFB 003.003\n"), apple = B("RFB 003.889\n");
  struct Case {
    const char* name;
    bool password;
    Bytes stream;
    const char* cuts;
  };
  // After the 12 bytes of version, a 3.8 viewer sends its choice of security type, 1 for none or 2
  // for a password, then 16 bytes of answer if it chose 2, then ClientInit. A 3.3 viewer sends no
  // choice, so its single byte is ClientInit, while the Mac viewer's single byte is the choice.
  const Case cases[] = {
      {"3.8 without a password", false, Cat({v38, {1}, {1}}), "pass 12 pass 1 pass 1 need more"},
      {"3.8 with a password", true, Cat({v38, {2}, Zeros(16), {1}}),
       "pass 12 pass 1 pass 16 pass 1 need more"},
      {"3.3 without: the server decides", false, Cat({v33, {1}}), "pass 12 pass 1 need more"},
      {"3.3 with a password", true, Cat({v33, Zeros(16), {1}}), "pass 12 pass 16 pass 1 need more"},
      {"the Mac viewer sends no ClientInit", false, Cat({apple, {1}}), "pass 12 pass 1 need more"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Fed r = Feed(RfbNewPeer(k.password), k.stream);
    EXPECT_EQ(r.cuts, k.cuts);
    // The cuts alone would not show that the handshake is over, as they end in "need more" at any
    // stage.
    EXPECT_EQ(r.stage, RfbStage::kNormal);
  }
}

TEST(RfbFrame, WhatIsNotAnRfbHandshakeIsRefused) {
  struct Case {
    const char* name;
    bool password;
    Bytes stream;
    const char* cuts;
  };
  // Half a version is not refused, since the rest may still come; a wrong byte is. With a password
  // set, choosing type 1 is refused, so a viewer cannot go round the password.
  const Case cases[] = {
      {"a WebSocket upgrade", false, B("GET / HTTP/1.1\r\nUpgrade: websocket\r\n"), "refuse"},
      {"another major version", false, B("RFB 004.000\n"), "refuse"},
      {"no line end", false, B("RFB 003.008 "), "refuse"},
      {"a letter for a digit", false, B("RFB 003.0x8\n"), "refuse"},
      {"half a version", false, B("RFB 003"), "need more"},
      {"no authentication asked where a password is", true, Cat({B("RFB 003.008\n"), {1}}),
       "pass 12 refuse"},
      {"a security type not offered", false, Cat({B("RFB 003.008\n"), {16}}), "pass 12 refuse"},
      {"half a password answer", true, Cat({B("RFB 003.008\n"), {2}, Zeros(15)}),
       "pass 12 pass 1 need more"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(Feed(RfbNewPeer(k.password), k.stream).cuts, k.cuts);
  }
}

TEST(RfbFrame, NormalMessagesArePassedDroppedOrRefused) {
  RfbPeer normal = RfbNewPeer(false);
  // Skips the handshake, so that each stream starts at a normal message.
  normal.stage = RfbStage::kNormal;
  struct Case {
    const char* name;
    Bytes stream;
    const char* cuts;
  };
  // Lengths follow from the counts in the messages, high byte first. SetEncodings is 4 + 4 * n: 3
  // gives 16 and 1023 gives 4096, the most that passes; 1024 is refused from the header alone.
  // SetDesktopSize is 8 + 16 * n, 40 for 2 screens. The last pixel is 0x27F, 0x1DF, or 639, 479.
  // An update request larger than the screen still passes.
  const Case cases[] = {
      {"SetPixelFormat", Zeros(20), "pass 20 need more"},
      {"SetPixelFormat, part of it", Zeros(19), "need more"},
      {"SetEncodings of 3", Cat({{2, 0, 0, 3}, Zeros(12)}), "pass 16 need more"},
      {"SetEncodings, its list not all there", Cat({{2, 0, 0, 3}, Zeros(11)}), "need more"},
      {"SetEncodings of 1023", Cat({{2, 0, 0x03, 0xFF}, Zeros(4092)}), "pass 4096 need more"},
      {"SetEncodings of 1024", {2, 0, 0x04, 0x00}, "refuse"},
      {"SetEncodings of 65535, refused at its header", {2, 0, 0xFF, 0xFF}, "refuse"},
      {"FramebufferUpdateRequest", {3, 1, 0, 0, 0, 0, 2, 0x80, 1, 0xE0}, "pass 10 need more"},
      {"FramebufferUpdateRequest of 65535 x 65535", {3, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF},
       "pass 10 need more"},
      {"FramebufferUpdateRequest of the last pixel", {3, 0, 2, 0x7F, 1, 0xDF, 0, 1, 0, 1},
       "pass 10 need more"},
      {"SetDesktopSize with 2 screens", Cat({{251, 0, 2, 0x80, 1, 0xE0, 2, 0}, Zeros(32)}),
       "pass 40 need more"},
      {"an unknown type", {200, 0, 0, 0}, "refuse"},
      {"FixColourMapEntries", {1, 0, 0, 0, 0, 0}, "refuse"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(Feed(normal, k.stream).cuts, k.cuts);
  }
  // Input is dropped whole, however much of it has come; a clipboard text is
  // dropped by its announced length, the extended clipboard's negated too.
  const Case dropped[] = {
      {"KeyEvent", {4, 1, 0, 0, 0, 0, 0xFF, 0x1B}, "drop 8 need more"},
      {"PointerEvent", {5, 1, 0, 10, 0, 10}, "drop 6 need more"},
      {"ClientCutText of 3", {6, 0, 0, 0, 0, 0, 0, 3, 'a', 'b', 'c'}, "drop 11 need more"},
      {"ClientCutText of 1 MiB, its first byte", {6, 0, 0, 0, 0, 0x10, 0, 0, 'a'}, "drop 1048584"},
      {"extended clipboard of 4", {6, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFC, 1, 2, 3, 4},
       "drop 12 need more"},
      {"ClientCutText over 1 MiB", {6, 0, 0, 0, 0, 0x10, 0, 1}, "refuse"},
      {"ClientCutText header, part of it", {6, 0, 0, 0, 0}, "need more"},
      // A request for no pixel of the screen: the library would announce a
      // rectangle it never sends.
      {"FramebufferUpdateRequest of zero size", {3, 0, 0, 10, 0, 10, 0, 0, 0, 0}, "drop 10 need more"},
      {"FramebufferUpdateRequest of zero width", {3, 1, 0, 10, 0, 10, 0, 0, 0, 5}, "drop 10 need more"},
      {"FramebufferUpdateRequest of zero height", {3, 1, 0, 10, 0, 10, 0, 5, 0, 0}, "drop 10 need more"},
      {"FramebufferUpdateRequest one past the right edge", {3, 0, 2, 0x80, 0, 0, 0, 1, 0, 1},
       "drop 10 need more"},
      {"FramebufferUpdateRequest one past the bottom", {3, 0, 0, 0, 1, 0xE0, 0, 1, 0, 1},
       "drop 10 need more"},
      {"FramebufferUpdateRequest, part of it", {3, 0, 0, 10, 0, 10, 0, 0, 0}, "need more"},
  };
  // A clipboard text is 8 + n: 3 gives 11, 1 MiB gives 1048584, and 0xFFFFFFFC, which is -4, gives
  // 12. One byte over 1 MiB is refused. The update requests past the edge start at x 640 (0x280)
  // or y 480 (0x1E0); being dropped, they leave the connection open.
  for (const Case& k : dropped) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(Feed(normal, k.stream).cuts, k.cuts);
  }
}

}  // namespace
