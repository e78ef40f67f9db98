// Reads what a descriptor (the read end of a pipe, a pseudo-terminal) holds
// now, without waiting for more.
#pragma once

#include <string>

namespace kztest
{
    // Switches the descriptor to non-blocking and reads until nothing is left.
    std::string readAvailable(int fd);
}
