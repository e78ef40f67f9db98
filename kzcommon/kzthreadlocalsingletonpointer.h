// One pointer of a type per thread: each thread sees only what it set itself,
// and a thread that never set it sees null. The owner of the pointee clears it
// before the pointee goes.
#pragma once

template <typename T>
class KZThreadLocalSingletonPointer
{
public:
    static T* getInstance() { return sInstance; }
    static void setInstance(T* instance) { sInstance = instance; }

private:
    static inline thread_local T* sInstance = nullptr;
};
