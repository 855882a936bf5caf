// The server's game time on a fixed step, for runs whose report must not depend on how busy the
// machine is. By default the server's main timer follows the real clock, so a loaded machine's
// long frames step the physics, the walker's and the car's scripted input and everything else
// the server moves by longer stretches of game time than an idle one's. With
// "Game.Server.FrameMs" set, every server frame advances game time by exactly that many
// milliseconds (the main timer's frame limits, minimum and maximum both that value), whatever the
// wall-clock length of the frame: the run then goes through the same sequence of steps on any
// machine, only slower on a busy one.
//
// Threads: main thread only (the server shell).
#pragma once

namespace game {

// Sets the server main timer's frame limits to the console value when it is not 0; leaves them
// alone otherwise, or when the engine hands out no server timer.
void ApplyServerFrameTime();

}  // namespace game
