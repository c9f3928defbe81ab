// Headless serial line: an in-memory line whose both directions tests use.
#include "platform/serial.h"

#include "platform/headless/headless.h"
#include "platform/headless/queue.h"

namespace {
constexpr size_t kSentCapacity = 1 << 20;
uint8_t sent[kSentCapacity];
size_t sent_count;
int port;
bool fail_open, stall;
uint32_t opens;
SerialHandler handler;
SerialBytesToGo bytes_to_go;   // kept only: the scripted line delivers at once
}  // namespace

bool SerialOpen(int p) {
  if (fail_open) return false;
  port = p;
  ++opens;
  return true;
}

void SerialClose() { port = 0; }

SerialHandler SerialSetHandler(SerialHandler h) {
  SerialHandler old = handler;
  handler = h;
  return old;
}

SerialBytesToGo SerialSetBytesToGo(SerialBytesToGo b) {
  SerialBytesToGo old = bytes_to_go;
  bytes_to_go = b;
  return old;
}

bool SerialSend(const uint8_t* bytes, int n) {
  if (port == 0 || stall || n <= 0 || n > kSerialReportMax) return false;
  for (int i = 0; i < n; ++i)
    if (sent_count < kSentCapacity) sent[sent_count++] = bytes[i];
  return true;
}

uint32_t SerialOpens() { return opens; }

bool SerialUp() { return port != 0 && !stall; }

void HeadlessDeliverByte(uint8_t byte) {
  // Checked at delivery, not when fed: bytes queued before SerialOpen arrive if the line is open
  // by then.
  if (port != 0 && handler) handler(byte);   // a closed line receives nothing
}

void HeadlessSerialFeed(const uint8_t* bytes, size_t n) {
  for (size_t i = 0; i < n; ++i) HeadlessPush({HeadlessEventKind::Byte, bytes[i], 0, 0});
}

void HeadlessSerialFeedPieces(const uint8_t* bytes, size_t n, size_t piece) {
  // A step of 0 would never advance the loop.
  if (piece == 0) piece = 1;
  for (size_t at = 0; at < n; at += piece) {
    // Ten bytes in pieces of 4 go as 4, 4 and 2, each followed by its own end mark.
    HeadlessSerialFeed(bytes + at, n - at < piece ? n - at : piece);
    HeadlessWakeEnd();
  }
}

// Points into the live buffer: after a clear, new sends overwrite it from the start.
const uint8_t* HeadlessSerialSent(size_t* n) {
  *n = sent_count;
  return sent;
}

void HeadlessSerialClearSent() { sent_count = 0; }
int HeadlessSerialPort() { return port; }
void HeadlessSerialFailOpen(bool fail) { fail_open = fail; }
// A stalled line is given up; when it takes bytes again it is a line opened anew.
void HeadlessSerialStall(bool s) {
  if (stall && !s && port != 0) ++opens;
  stall = s;
}

void HeadlessResetSerial() {
  sent_count = 0;
  port = 0;
  fail_open = stall = false;
  handler = nullptr;
  bytes_to_go = nullptr;
}
