// Shop-floor data: the display's state and events published to an MQTT
// broker. Off unless M74CLCD_MQTT names a broker; then a thread of its own
// publishes what the main loop hands over, and the loop never waits for the
// network.
#pragma once

void MqttStart();        // after the display and the line are up
void MqttPass();         // once per pass, after the screen is drawn
void MqttScreenshot();   // after F5, once the screenshot of the current mode is written
void MqttStop();         // on the way out: "offline", then the connection closes
