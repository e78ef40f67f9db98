#include "kzmortician.h"

#include <algorithm>
#include <list>

namespace
{
    // Dead objects waiting for deletion, in the order they died. Built on first
    // use and never destroyed, so that objects dying or destroyed during static
    // initialisation or exit still find it.
    std::list<KZMortician*>& graveyard()
    {
        static auto* const sGraveyard = new std::list<KZMortician*>;
        return *sGraveyard;
    }
}

bool KZMortician::sDestroyImmediate = false;

KZMortician::~KZMortician()
{
    // Only a dead object can be queued, and die() queues it once. It is
    // usually the first (updateClass() deletes from the front).
    if (mIsDead)
    {
        std::list<KZMortician*>& dead = graveyard();
        auto it = std::find(dead.begin(), dead.end(), this);
        if (it != dead.end())
        {
            dead.erase(it);
        }
    }
}

void KZMortician::die()
{
    if (sDestroyImmediate)
    {
        mIsDead = true;
        delete this;
        return;
    }
    if (mIsDead)
    {
        return;
    }
    mIsDead = true;
    graveyard().push_back(this);
}

void KZMortician::updateClass()
{
    std::list<KZMortician*>& dead = graveyard();
    while (!dead.empty())
    {
        delete dead.front();
    }
}

void KZMortician::setZealous(bool zealous)
{
    sDestroyImmediate = zealous;
}

size_t KZMortician::graveyardCount()
{
    return graveyard().size();
}
