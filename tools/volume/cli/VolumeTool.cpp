// qv-volume: builds a volume database from a description (see tools/volume/VolumeDbDescription.h
// for the text form).
//
// Usage
//   qv-volume DESCRIPTION OUT
// Exit codes: 0 written; 1 the description cannot be read or built, or OUT cannot be written (a
// message on stderr); 2 bad usage. OUT is written to "OUT.tmp" and renamed, so a failed run never
// leaves half a file.

#include "tools/common/DescriptionTool.h"
#include "tools/volume/VolumeDbDescription.h"

int main(int argc, char** argv) {
  return qv::tools::RunDescriptionTool(argc, argv, "qv-volume", &qv::tools::BuildVolumeDb);
}
