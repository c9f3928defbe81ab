// The controller link: frame receiver, record intake, panel report, tick timer.
#pragma once
#include <cstdint>

// Receiver buffers: dbuf1 the frame being received, dbuf2 the newest good
// frame ([0] type, [1] length, [2..257] the 256 data bytes).
extern uint8_t dbuf1[256];
extern uint8_t dbuf2[258];
extern uint8_t comtmr;   // receive timeout, ticks
extern int16_t comsts;   // receiver state 0..3
// Good frames accepted since start (wraps): the main loop makes a pass for a
// new one, not for the bytes on the way to it.
extern uint32_t ComFrames;

void InitCOM(int com);
void CloseCOM();
void Com(uint8_t byte);   // the receive handler: one byte, in order
int ComBytesToGo();       // bytes the frame under way still lacks, 0: none under way

void RecvSts(const uint8_t* len);
void SendSts();
bool send(uint8_t d);     // false: the line is stalled or gone, the byte dropped
void Timer();             // the tick handler
// How many of the next ticks change nothing a pass looks at or sends: no
// report falls due, the watchdog does not run out, a frame under way is not
// dropped, and (when `blink` says the picture shows the blink phase) the phase
// does not turn. At most kQuietTicksMax; 0 while another tick handler is
// chained behind this one, which may want every tick.
int ComQuietTicks(bool blink);

// True while SendSts has a report to send (the main loop does not sleep then).
bool ReportDue();

// Back to the power-on state (tests and tools).
void ResetCom();
