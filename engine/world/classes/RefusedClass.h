// Internal to the class table: the warning for a descriptor that cannot become a class.
#pragma once

namespace qv {

struct GameObjectClassDescriptor;

// Prints why the descriptor is refused (nothing for null).
void ReportRefusedClass(const GameObjectClassDescriptor* descriptor);

}  // namespace qv
