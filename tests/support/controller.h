// What a test that plays the controller sends: frames with their checksum.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// 0xAA, the type, the length, the data and the byte that makes the sum of
// all of them 0 modulo 256.
std::vector<uint8_t> ControllerFrame(uint8_t type, const uint8_t* data, size_t n);

// The status frame "U" (DATA1 and DATA3) of the records as they stand.
std::vector<uint8_t> StatusFrame();

// The parameter frame "V" (DATA2, the parameter memory, and DATA3) of the
// records as they stand.
std::vector<uint8_t> ParameterFrame();
