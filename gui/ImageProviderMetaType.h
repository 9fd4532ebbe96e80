#pragma once
// View models hand their image stores to the window service as properties of type
// "QQuickImageProvider*"; the type must be known to the meta-type system under that name for
// such a property to be read. Include this header wherever such a property is declared (the
// declaration itself lives with the framework's image providers).
#include "base/ImageProvider.h"
