#pragma once

namespace app_lib {

// Assembles the application on the window shell and runs its event loop.
// Returns when the loop has ended; fatal start-up failures never return.
void run();

}  // namespace app_lib
