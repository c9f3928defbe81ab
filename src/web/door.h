// The web view's door: who holds its connections, and for how long.
//
// libmicrohttpd keeps a connection for as long as bytes keep coming, however
// slowly, so a few peers that trickle their requests would hold every place.
// The door keeps its own list of the connections and closes (shuts down the
// socket of) those that wait too long:
// - a request's headers, and before the first one a TLS handshake, must be
//   all there within kDoorHeadersMs of the accept or of the answer before;
// - at most kDoorPerAddressMax connections of one address wait for their
//   headers, and all connections together are at most kDoorConnectionsMax. A
//   newcomer over either limit takes the place of the connection that has
//   waited longest for its headers (of its own address, for the first
//   limit), if one has waited kDoorGraceMs; otherwise the newcomer is
//   closed. A connection being answered (a viewer's stream, a picture) is
//   never given up for another: peers that have not sent a whole request
//   cannot keep out one that has. (The streams have a limit of their own.)
// - after a wrong password, every connection of that address waits
//   kDoorWrongPasswordMs before its next answer (the thread of that
//   connection waits; the main loop never does).
#pragma once
#include <microhttpd.h>

constexpr int kDoorConnectionsMax = 32;
constexpr int kDoorPerAddressMax = 8;
constexpr long long kDoorHeadersMs = 5000;
constexpr long long kDoorGraceMs = 500;
constexpr long long kDoorWrongPasswordMs = 1000;
// What libmicrohttpd itself may hold: the door's places and those it is
// closing at the moment.
constexpr unsigned kDoorLibraryConnectionsMax = 2 * kDoorConnectionsMax;

// Starts and ends the thread that closes connections past their deadline;
// after DoorStop no answer waits any more. DoorForget, once libmicrohttpd has
// ended, lets go of what the door holds.
bool DoorStart();
void DoorStop();
void DoorForget();

// libmicrohttpd's connection notice (MHD_OPTION_NOTIFY_CONNECTION).
void DoorNotice(void*, MHD_Connection* c, void** socket_context, MHD_ConnectionNotificationCode what);
// Its notice that an answer is done (MHD_OPTION_NOTIFY_COMPLETED): the clock
// of the connection's next request starts.
void DoorAnswered(void*, MHD_Connection* c, void** request, MHD_RequestTerminationCode why);

// The connection's headers have come: its clock stops until it is answered.
void DoorHeadersIn(MHD_Connection* c);
// A wrong password came on `c`: its address is slowed.
void DoorWrongPassword(MHD_Connection* c);
// Waits out the slowing of `c`'s address, if any (a connection's own thread).
void DoorWaitTurn(MHD_Connection* c);
