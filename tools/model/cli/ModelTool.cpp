// qv-model: builds a model file from a text description.
//
// Usage
//   qv-model DESCRIPTION OUT
//       Writes the model file (magic "MODL", version 50) that the description describes (see
//       tools/model/ModelDescription.h for the text form). OUT is written to "OUT.tmp" and renamed,
//       so a failed run never leaves half a file.
// Exit codes: 0 written; 1 the description cannot be read or built, or OUT cannot be written (a
// message on stderr); 2 bad usage.
#include "tools/common/DescriptionTool.h"
#include "tools/model/ModelDescription.h"

int main(int argc, char** argv) {
  return qv::tools::RunDescriptionTool(argc, argv, "qv-model", &qv::tools::BuildModelFile);
}
