// Anchors the interfaces' vtables-free headers in every platform library.
#include "platform/platform.h"
