// What the message window's driver (message_window_driver.cpp) and its test
// share: the kind of client message the driver acknowledges once the window
// has taken it, having handled everything sent to it before.
#pragma once

constexpr char kitMarkMessage[] = "VELMORA_DRIVER_MARK";
