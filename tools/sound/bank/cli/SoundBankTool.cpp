// qv-soundbank: builds an audio kit bank from a description (see
// tools/sound/bank/BankDescription.h for the text form).
//
// Usage
//   qv-soundbank DESCRIPTION OUT
// Media files named in the description are found relative to the description's folder.
// Exit codes: 0 written; 1 the description cannot be read or built, or OUT cannot be written (a
// message on stderr); 2 bad usage. OUT is written to "OUT.tmp" and renamed, so a failed run never
// leaves half a file.

#include "tools/common/DescriptionTool.h"
#include "tools/sound/bank/BankDescription.h"

int main(int argc, char** argv) {
  return qv::tools::RunDescriptionTool(argc, argv, "qv-soundbank", &qv::tools::BuildSoundBank);
}
