// A thread pool over a work queue of type QUEUE, created with the pool's name.
#pragma once

#include "kzthreadpoolbase.h"

namespace KZ
{
    template <class QUEUE>
    class ThreadPoolUsing : public ThreadPoolBase
    {
    public:
        ThreadPoolUsing(const std::string& name, size_t defaultWidth,
                        size_t capacity = QUEUE::DEFAULT_CAPACITY, bool autoShutdown = true)
            : ThreadPoolBase(name, defaultWidth, new QUEUE(name, capacity, false), autoShutdown)
        {
        }

        QUEUE& getQueue() { return static_cast<QUEUE&>(queue()); }
    };
}
