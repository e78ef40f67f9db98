#include "kzpointer.h"

void KZPointerBase::wild_dtor(std::string_view)
{
}
