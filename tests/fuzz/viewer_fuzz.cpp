// What a VNC viewer sends, as the remote view's relay cuts it into whole
// messages: an input is one viewer's bytes (after its first byte, whose bit 0
// says whether the server asks for a password), cut message by message in
// the relay's own loop until the bytes run out, a message is refused or one
// is not all there. Besides the sanitizers it checks that a message passed is
// 1..kRfbPassMax bytes and all there, that one dropped has a length, that the
// same cut comes out when the bytes end with the message (a message at the
// end of a read is cut as in the middle of one), and that the conversation
// never goes back a stage.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz_count.h"
#include "remote/frame.h"

namespace {
void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "viewer fuzz: %s\n", what);
  std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzx::CountAs("viewer", "messages cut");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  RfbPeer peer = RfbNewPeer(data[0] & 1);
  const uint8_t* at = data + 1;
  size_t left = size - 1;
  while (left > 0) {
    const RfbCut cut = RfbNextMessage(peer, at, left);
    if (cut.verdict == RfbCut::kRefuse || cut.verdict == RfbCut::kNeedMore) break;
    Check(cut.length >= 1, "a message of no bytes");
    if (cut.verdict == RfbCut::kPass) {
      Check(cut.length <= left && cut.length <= kRfbPassMax, "a message passed that is not all there");
      const RfbCut alone = RfbNextMessage(peer, at, cut.length);
      Check(alone.verdict == cut.verdict && alone.length == cut.length,
            "the cut depends on what follows the message");
    }
    const RfbStage before = peer.stage;
    RfbTaken(&peer, at);
    Check(peer.stage >= before, "the conversation went back a stage");
    fuzzx::CountOne();
    if (cut.length >= left) break;   // a drop may run on into bytes not yet read
    at += cut.length;
    left -= cut.length;
  }
  return 0;
}
