#include "kzxmlchildren.h"

#include "kzxmlnode.h"

KZXMLChildren::~KZXMLChildren() = default;
