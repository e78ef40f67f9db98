// A shared reference-counted object that is copied before it is changed
// while others share it.
//
//   KZCopyOnWritePointer<KZGroup> a = new KZGroup;
//   KZCopyOnWritePointer<KZGroup> b = a;   // one object, two references
//   b.write()->clear();                    // b now holds a copy of its own
#pragma once

#include "kzpointer.h"

template <class Type>
class KZCopyOnWritePointer : public KZPointer<Type>
{
public:
    using KZPointer<Type>::KZPointer;

    // The object, first made private to this pointer when it is shared.
    Type* write()
    {
        if (this->notNull() && this->get()->getNumRefs() > 1)
        {
            KZPointer<Type>::operator=(new Type(*this->get()));
        }
        return this->get();
    }
};
