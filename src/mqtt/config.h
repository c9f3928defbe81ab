// The publisher's settings, from the environment. Every text has a fixed
// capacity; a setting that does not fit, or is unsafe, is refused.
#pragma once
#include <cstddef>

constexpr size_t kHostBytes = 256, kTopicBytes = 256, kUserBytes = 256, kPasswordBytes = 256,
                 kPathBytes = 4096, kErrorBytes = 320;
constexpr int kPlainPort = 1883, kTlsPort = 8883;
constexpr size_t kSparkplugIdBytes = 128;   // a group or edge node id, with its NUL

struct MqttConfig {
  char host[kHostBytes];      // as given, for the messages and the certificate's name
  char address[kHostBytes];   // what is connected to: `localhost` without TLS is 127.0.0.1
  int port;
  char prefix[kTopicBytes];   // the topics are prefix + "/online", "/state", "/event"
  char user[kUserBytes];      // empty: no user name
  char password[kPasswordBytes];
  bool hasPassword;
  char cafile[kPathBytes];    // empty: plain TCP
  char certfile[kPathBytes];  // the client's certificate, with TLS; empty: none
  char keyfile[kPathBytes];   // its private key
  bool sparkplug;             // M74CLCD_MQTT_FORMAT=sparkplug: Sparkplug B in place of JSON
  char group[kSparkplugIdBytes];   // its group id
  char node[kSparkplugIdBytes];    // its edge node id
};

// False when M74CLCD_MQTT is unset or empty: the publisher stays off.
bool MqttWanted();

// Reads the settings; false with the reason in `error` when they are refused.
// `getenv` is the environment to read (tests pass their own).
bool ReadMqttConfig(MqttConfig* cfg, char* error, size_t errcap,
                    const char* (*getenv)(const char*) = nullptr);

// Wipes the password once the library holds its copy.
void ForgetPassword(MqttConfig* cfg);
