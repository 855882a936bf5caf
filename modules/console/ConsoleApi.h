// Symbol visibility of the console module: what the executable and the game module call is
// exported; everything else of libquorvane_console.so stays hidden.
#pragma once

#define QV_CONSOLE_API __attribute__((visibility("default")))
