// Memory service: the few blocks reserved at start.
#pragma once
#include <cstddef>

// nullptr when the memory cannot be had.
void* MemAlloc(size_t bytes);
void MemFree(void* block);
