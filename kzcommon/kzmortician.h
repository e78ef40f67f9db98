// Base of objects whose deletion is put off to a later pass of the main loop.
//
// die() marks the object dead and queues it; updateClass(), called from the
// main loop's idle work, deletes the queued objects. Once the application
// starts shutting down it turns zealous mode on, and die() then deletes at
// once. Main thread only.
#pragma once

#include <cstddef>

class KZMortician
{
public:
    KZMortician() = default;
    virtual ~KZMortician();

    void die();
    bool isDead() const { return mIsDead; }

    // Deletes every queued object, including those that die meanwhile.
    static void updateClass();
    static void setZealous(bool zealous);
    static size_t graveyardCount();

private:
    bool mIsDead = false;
    // Zealous mode: die() deletes at once.
    static bool sDestroyImmediate;
};
