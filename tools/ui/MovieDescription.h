// qv-movie descriptions: the small text form a UI kit movie is built from.
//
// One directive a line; words are separated by spaces or tabs. A line whose first word starts
// with "#" is a comment (elsewhere "#" is kept: texts like "#TITLE" name translations). Where a
// directive takes a TEXT, it is everything after a lone ":" word, spaces included.
//   movie WIDTH HEIGHT FPS FRAMES            the stage and timing (required, first)
//   rect COLOUR LEFT TOP RIGHT BOTTOM [FIRST LAST]
//                                            COLOUR is hex AARRGGBB (optionally "0x"); the frame
//                                            range defaults to the whole movie
//   image URL LEFT TOP RIGHT BOTTOM
//   text NAME LEFT TOP RIGHT BOTTOM FONT SIZE COLOUR [OPTION]... [: TEXT]
//                                            OPTION: left, right, centre, justify, multiline,
//                                            wrap, markup, hidden
//   var NAME number N | var NAME bool true|false | var NAME string [: TEXT]
//   button NAME LEFT TOP RIGHT BOTTOM LABEL CALL [ARG]...
//                                            LABEL: a text field's name or "-"; ARG: n:NUMBER,
//                                            s:WORD, b:true or b:false
//   font FAMILY regular|bold|italic|bolditalic FILE
//                                            embeds FILE's bytes (a path as the caller's file
//                                            loader takes it)
//
// Threads: any; nothing is shared.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kits/ui/movie/MovieFormat.h"

namespace qv::tools {

// Reads the bytes of an embedded font file; false with the reason in error.
using MovieFileLoader = std::function<bool(const std::string& path, std::vector<uint8_t>& bytes, std::string& error)>;

// The movie a description describes, or false with "line N: why".
bool BuildMovieDesc(std::string_view text, const MovieFileLoader& loadFile, uikit::movie::SMovieDesc& out,
                    std::string& error);

// BuildMovieDesc, then WriteMovie.
bool BuildMovie(std::string_view text, const MovieFileLoader& loadFile, std::vector<uint8_t>& out,
                std::string& error);

}  // namespace qv::tools
