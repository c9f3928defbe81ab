// Headless memory: malloc, with an injectable shortage.
#include "platform/memory.h"

#include <cstdlib>

#include "platform/headless/headless.h"
#include "platform/headless/queue.h"

namespace {
// Allocations still granted; negative means no limit.
int allowed = -1;
}

void* MemAlloc(size_t bytes) {
  if (allowed == 0) return nullptr;
  if (allowed > 0) --allowed;
  return std::malloc(bytes);
}

void MemFree(void* block) { std::free(block); }

// After n = 2, two calls succeed and later ones return null until this is set again.
void HeadlessFailAllocAfter(int n) { allowed = n; }
void HeadlessResetMemory() { allowed = -1; }
