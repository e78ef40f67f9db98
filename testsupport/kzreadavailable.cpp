#include "kzreadavailable.h"

#include <fcntl.h>
#include <unistd.h>

namespace kztest
{
    std::string readAvailable(int fd)
    {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        std::string out;
        char buffer[512];
        ssize_t got;
        while ((got = ::read(fd, buffer, sizeof(buffer))) > 0)
            out.append(buffer, static_cast<size_t>(got));
        return out;
    }
}
