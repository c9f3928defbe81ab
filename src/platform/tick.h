// Timer tick service: the PC's 18.2 Hz tick (1193182 / 65536 Hz).
#pragma once
#include <cstdint>

using TickHandler = void (*)();

// Installs the tick handler and returns the one installed before (nullptr:
// none). The handler runs once per tick from ServiceInterrupts (wait.h).
// Ticks missed while the process did not run are caught up in order, at most
// kTickCatchUp at once; older ones are dropped.
TickHandler TickSetHandler(TickHandler handler);
constexpr int kTickCatchUp = 18;

// Ticks the loop may sleep through. The function installed says how many of
// the next ticks change nothing that a pass looks at or sends; the loop then
// sleeps through them. They are not lost: the handler runs for each of them,
// in order, when the loop next wakes and before anything that arrived is
// delivered, and they call for no pass of their own. nullptr (the default):
// every tick wakes the loop and calls for a pass.
using QuietTicksFn = int (*)();
void TickSetQuiet(QuietTicksFn quiet);
constexpr int kQuietTicksMax = 255;   // the longest sleep through ticks, about 14 s

// Length of one tick in nanoseconds: 65536 / 1193182 s.
constexpr int64_t kTickNs = 54925401;
