// Serial port service: the RS-232 line to the controller.
//
// 115200 baud, 8 data bits, even parity, 1 stop bit, DTR and RTS off, no flow
// control. Port 1 and port 2 name devices ($M74CLCD_COM1, default /dev/ttyS0;
// $M74CLCD_COM2, default /dev/ttyS1); the path is only opened, never
// interpreted. A device that cannot be opened, or fails later, is reported on
// standard error once and reopened about once a second meanwhile: the line then
// behaves as a silent one.
#pragma once
#include <cstdint>

// The receive "interrupt": called once for every received byte, in order, from
// ServiceInterrupts (wait.h).
using SerialHandler = void (*)(uint8_t byte);

// Opens port 1 or 2. False when the device is not open yet (the reopen goes on).
bool SerialOpen(int port);
void SerialClose();

// Installs the receive handler and returns the one installed before (nullptr: none).
SerialHandler SerialSetHandler(SerialHandler handler);

// The receiver's count of the bytes its frame still lacks (0: no frame under
// way, or its length not known yet). A real line behind a USB adapter hands a
// frame over in 1 ms pieces; the line is not read again before the rest can
// have come at 115200 baud, which saves a wake-up for every piece. Returns the
// one installed before.
using SerialBytesToGo = int (*)();
SerialBytesToGo SerialSetBytesToGo(SerialBytesToGo bytes_to_go);

// Sends one report whole or not at all: its bytes go out back to back, and a
// write the device takes only in part is finished before anything else is
// sent, waiting for the transmitter at most kSerialSendTimeoutMs. On a timeout
// or an error the line is given up whole: what the device still holds of it
// is discarded, the device is closed and the reopen logic takes over; the
// result is then false and nothing of the report counts as sent.
constexpr int kSerialSendTimeoutMs = 100;
constexpr int kSerialReportMax = 8;   // bytes in one report, at most
bool SerialSend(const uint8_t* bytes, int n);
inline bool SerialSend(uint8_t byte) { return SerialSend(&byte, 1); }

// How often the line was opened (wraps). A new count means a new line: what
// the old one still held was lost with it, and the controller may have missed
// any report sent on it.
uint32_t SerialOpens();

// True while the device is open: a byte sent now can reach the controller.
bool SerialUp();
