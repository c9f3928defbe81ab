// The display's state as a Sparkplug B edge node: the birth, data and death
// payloads (protobuf, through libprotobuf-c), and the one command it reads.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>

#include "mqtt/state.h"

constexpr size_t kSparkplugPayloadBytes = 2048;   // the largest payload, a birth, with room
constexpr size_t kSparkplugCommandBytes = 4096;   // a command longer than this is not read
constexpr char kRebirthMetric[] = "Node Control/Rebirth";
constexpr char kBdSeqMetric[] = "bdSeq";
constexpr char kScreenshotMetric[] = "Events/Screenshot";

// The screenshot a node told of last: its file name and when it was saved.
struct SparkplugShot {
  char file[kShotNameBytes];
  uint64_t ms;
};

// The names of the state's metrics and their Sparkplug datatypes, in the
// order of the birth.
struct SparkplugMetricInfo {
  const char* name;
  uint32_t datatype;
};
size_t SparkplugMetricCount();
SparkplugMetricInfo SparkplugMetric(size_t i);   // an empty name beyond the count

// The seq (and the bdSeq) that follows `seq`: 0 to 255, then 0 again.
constexpr uint8_t SparkplugNextSeq(uint8_t seq) { return static_cast<uint8_t>((seq + 1u) % 256u); }

// True when the host, told of `told`, needs a new birth to learn `now`: the
// axes' engUnit, a property of the birth, has become known or has changed.
bool SparkplugRebirthDue(const MqttState& told, const MqttState& now);

// Milliseconds since 1970.
uint64_t SparkplugMs(const timespec& t);

// Each packs into `buf` and gives the length; false when it does not fit.
// The birth: every metric with the state's time (the axes with their engUnit
// while the unit is known), the last screenshot `shot` with its own (an empty
// name and the time of the payload while there was none), then bdSeq and the
// rebirth control.
bool SparkplugBirth(const MqttState& st, const timespec& changed, uint64_t bdSeq, uint64_t nowMs, uint8_t seq,
                    uint8_t* buf, size_t cap, size_t* len, const SparkplugShot* shot = nullptr);
// The metrics that differ between `before` and `now`, with the time of the
// change, without properties; false too when none does.
bool SparkplugData(const MqttState& before, const MqttState& now, const timespec& changed, uint64_t nowMs,
                   uint8_t seq, uint8_t* buf, size_t cap, size_t* len);
// A screenshot, as data: the metric Events/Screenshot alone, its value the
// file's name, its time the moment the file was saved.
bool SparkplugScreenshot(const SparkplugShot& shot, uint64_t nowMs, uint8_t seq, uint8_t* buf, size_t cap,
                         size_t* len);
// The death: bdSeq alone, without seq.
bool SparkplugDeath(uint64_t bdSeq, uint64_t nowMs, uint8_t* buf, size_t cap, size_t* len);

// True when a node command asks for a rebirth: a payload that decodes, with a
// metric "Node Control/Rebirth" of the Boolean value true. Whatever else a
// command holds, or a payload that does not decode, is nothing.
bool SparkplugRebirthAsked(const void* payload, size_t len);
