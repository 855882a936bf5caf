/*
 * Registers the cursor service under the name callers ask for.
 */
#include "engine/input/cursor/ZTCursor.h"

QV_REGISTER_INTERFACE(qv::CZTCursor, qv::kEngineCursorInterfaceName);
