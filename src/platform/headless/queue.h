// The headless event queue shared by the service files of this backend.
#pragma once
#include <cstdint>

// Piece: the end of one wake-up's worth (a read of the line); what follows
// waits for the next service, as the next piece of a slow line does.
enum class HeadlessEventKind : uint8_t { Byte, Piece, Tick, Key, FocusLost, Quit };

// Eight bytes, aligned: an event is copied in and out of the queue as one
// word, where six bytes would be a call to memcpy (checked, under the address
// sanitizer, at the cost of a whole function).
struct alignas(8) HeadlessEvent {
  HeadlessEventKind kind;
  uint8_t value;       // the byte, or the scan code
  int16_t charcode;    // keys: what a press puts into the typed-key queue
  int16_t extcode;
};
static_assert(sizeof(HeadlessEvent) == 8);

void HeadlessPush(const HeadlessEvent& e);

// Delivery of one event, in the service that owns it.
void HeadlessDeliverByte(uint8_t byte);
bool HeadlessDeliverTick();   // true: the tick was not quiet (tick.h)
void HeadlessEndTickRun();    // something else came: the next tick asks again
int HeadlessTicksToLoud();    // the ticks up to and with the next that is not quiet
void HeadlessDeliverKey(const HeadlessEvent& e);
void HeadlessDeliverFocusLost();

// Per-service resets, called by HeadlessReset.
void HeadlessResetSerial();
void HeadlessResetTick();
void HeadlessResetKeyboard();
void HeadlessResetDisplay();
void HeadlessResetMemory();
void HeadlessResetWait();
