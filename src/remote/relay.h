// The remote view's front door: the listening socket, and for each viewer a
// relay on a thread of its own between the viewer's connection and the VNC
// library's end of a socket pair. Every socket of the relay is non-blocking and
// every wait has a deadline, so a viewer can delay no one but itself:
// - the library is handed whole messages only (remote/frame.h);
// - what the library writes is taken at once into the viewer's own buffer;
//   a viewer whose buffer fills, or that takes longer than kRelayMessageMs to
//   receive what is waiting, is dropped;
// - a viewer gets kRelayMessageMs for each message it sends, and
//   kRelayHandshakeMs for the whole handshake, password included; at most
//   kRelayHandshakesMax connections may be in the handshake at once;
// - the server speaks first in RFB, so a connection whose first words are
//   not an RFB version (a WebSocket upgrade, say) is closed before anything
//   reaches the library.
#pragma once
#include "remote/config.h"

constexpr int kRelayViewersMax = 4;
constexpr int kRelayHandshakesMax = 2;
constexpr long long kRelayHandshakeMs = 10000;
constexpr long long kRelayMessageMs = 10000;

// Listens where told and starts the relay; false (errno set) when the address
// cannot be listened on.
bool RelayStart(const RemoteListen& where, bool password);
// Ends the relay: every viewer's connection is closed (bounded, never waits on
// a viewer). The library ends not yet taken are closed by RelayTakeNew's user.
void RelayStop();
// The library's end of a new connection, or -1 when none is waiting.
int RelayTakeNew();
