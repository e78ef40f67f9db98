// Thread identity and the main-thread checks.
//
// A thread is named by its std::thread::id; a default-constructed id names no
// thread. The main thread is the one that first calls on_main_thread() or
// assert_main_thread(), so the application makes that call early on the main
// thread, before it starts any other.
#pragma once

#include <thread>

class KZThread
{
public:
    using id_t = std::thread::id;

    // The calling thread's identity.
    static id_t currentID();
};

// True when the caller is the main thread.
bool on_main_thread();

// The same answer; off the main thread it also logs a warning naming both
// threads. It never stops the process.
bool assert_main_thread();
