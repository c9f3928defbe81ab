// What a viewer sends, cut into whole messages. The remote view hands the VNC
// library only whole messages, so that the library never waits on a viewer
// half-way through one, and drops on the way those a view-only screen has no
// use for (keys, pointer, clipboard).
#pragma once
#include <cstddef>
#include <cstdint>

// The viewer's side of the handshake, then its normal messages.
enum class RfbStage : uint8_t { kVersion, kSecurity, kResponse, kInit, kNormal };

// What the remote view knows of one viewer's conversation.
struct RfbPeer {
  RfbStage stage;
  bool password;   // the server asks for VNC authentication
  int minor;       // the protocol version the viewer chose (3.minor)
};

constexpr size_t kRfbPassMax = 4096;         // the longest message handed on
constexpr uint32_t kRfbCutTextMax = 1u << 20;   // the longest clipboard text taken in
constexpr size_t kRfbVersionSize = 12;
// What the server says first; the library is set to say the same.
constexpr char kRfbServerVersion[] = "RFB 003.008\n";
constexpr int kRfbServerMajor = 3, kRfbServerMinor = 8;

struct RfbCut {
  enum Verdict : uint8_t {
    kNeedMore,   // the message is not all there yet
    kPass,       // hand the first `length` bytes on
    kDrop,       // drop the next `length` bytes (more than are there, maybe)
    kRefuse,     // not a message this server takes: close the connection
  } verdict;
  size_t length;
};

// A viewer that has not said anything yet.
RfbPeer RfbNewPeer(bool password);
// The message at the front of the n bytes, in the peer's present stage.
RfbCut RfbNextMessage(const RfbPeer& peer, const uint8_t* bytes, size_t n);
// Moves the peer past a message that RfbNextMessage passed or dropped.
void RfbTaken(RfbPeer* peer, const uint8_t* message);
