/*
 * Makes CCompress available by name through the interface registry.
 */
#include "engine/net/compress/CCompress.h"

QV_REGISTER_INTERFACE(qv::CCompress, "ICompress.Default");
