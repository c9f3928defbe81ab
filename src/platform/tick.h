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

// Length of one tick in nanoseconds: 65536 / 1193182 s.
constexpr int64_t kTickNs = 54925401;
