// Memory: the C heap.
#include "platform/memory.h"

#include <cstdlib>

void* MemAlloc(size_t bytes) { return std::malloc(bytes); }
void MemFree(void* block) { std::free(block); }
