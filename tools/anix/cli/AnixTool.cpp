// qv-anix: makes property-track data from a model or animation description.
//
// Usage
//   qv-anix build NAME DESCRIPTION OUT
//       Writes the property-track data (magic "ANIX", version 30) of the description's clips as
//       the data set NAME, whose id is NAME's name hash (tools/anix/AnixFromAnimation.h). The
//       description is tools/model's text form (ModelDescription.h), of which tools/anim's is a
//       part; only its skeleton and clips are used. OUT is written to "OUT.tmp" and renamed, so a
//       failed run never leaves half a file.
// Exit codes: 0 written; 1 the description cannot be read or built, or OUT cannot be written (a
// message on stderr); 2 bad usage.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/anix/AnixFromAnimation.h"
#include "tools/common/DescriptionTool.h"
#include "tools/model/ModelDescription.h"

int main(int argc, char** argv) {
  if (argc != 5 || std::strcmp(argv[1], "build") != 0) {
    std::fprintf(stderr, "usage: qv-anix build NAME DESCRIPTION OUT\n");
    return 2;
  }
  const std::string name = argv[2];
  // The shared runner takes "tool DESCRIPTION OUT".
  char* rest[] = {argv[0], argv[3], argv[4], nullptr};
  return qv::tools::RunDescriptionTool(
      3, rest, "qv-anix",
      [&name](std::string_view text, const qv::tools::DescribedFileLoader&, std::vector<uint8_t>& out,
              std::string& error) {
        qv::tools::ModelFileDesc model;
        if (!qv::tools::BuildModelFileDesc(text, model, error)) return false;
        qv::tools::AnixFileDesc anix;
        if (!qv::tools::BuildAnixFromAnimation(model.animation, name, anix, error)) return false;
        std::string why;
        out = qv::tools::WriteAnixFile(anix, &why);
        if (out.empty()) error = why.empty() ? "the data cannot be written" : why;
        return !out.empty();
      });
}
