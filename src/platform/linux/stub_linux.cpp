// Temporary empty definitions; replaced module by module.
#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "platform/serial.h"
#include "platform/tick.h"
#include "platform/wait.h"

#include <cstdlib>

// Stands in for the platform services with no hardware behind them: opening and sending report
// failure, handlers passed in are dropped and never called, and waits return at once. Only
// MemAlloc and MemFree do real work, on the C heap.
bool SerialOpen(int) { return false; }
void SerialClose() {}
SerialHandler SerialSetHandler(SerialHandler) { return nullptr; }
bool SerialSend(uint8_t) { return false; }
TickHandler TickSetHandler(TickHandler) { return nullptr; }
KbdHook KbdSetHook(KbdHook) { return nullptr; }
bool KbdHit() { return false; }
int KbdRead() { return 0; }
void DisplaySetMode(uint8_t) {}
uint8_t DisplayGetMode() { return 3; }
void DisplayBlank(bool) {}
void DisplayReadDac(uint8_t, uint8_t*) {}
void DisplayWriteDac(uint8_t, const uint8_t*) {}
void DisplayPresent(const uint32_t*) {}
void ServiceInterrupts() {}
void WaitForEvents() {}
void Delay(unsigned) {}
// True from the start, so a loop that runs until a quit ends at once.
bool QuitRequested() { return true; }
void* MemAlloc(size_t n) { return std::malloc(n); }
void MemFree(void* p) { std::free(p); }
