// The body of the qv-* tools that build one file from a text description: reads DESCRIPTION,
// builds the output (files the description names are read relative to its folder), writes OUT
// atomically. Exit codes: 0 written; 1 the description cannot be read or built, or OUT cannot be
// written (a message on stderr, prefixed with the tool's name); 2 bad usage.
//
// Threads: the calling thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::tools {

// Reads a file the description names: its bytes, or false with the reason.
using DescribedFileLoader = std::function<bool(const std::string& path, std::vector<uint8_t>& bytes, std::string& error)>;
// Builds the output from the description's text; false with the reason.
using DescriptionBuilder = std::function<bool(std::string_view text, const DescribedFileLoader& loadFile,
                                              std::vector<uint8_t>& out, std::string& error)>;

int RunDescriptionTool(int argc, char** argv, const char* toolName, const DescriptionBuilder& build);

}  // namespace qv::tools
