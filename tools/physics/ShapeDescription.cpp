/*
 * Turns the text form of a triangle mesh into stream bytes in two stages. Each line loses its
 * comment, is split into words and, unless empty, goes to Directive, which checks it and adds to
 * one MeshShapeDesc. Only when the whole text has passed does ShapeStreamWriter produce bytes, so
 * a failed build leaves the caller's output as it was.
 */
#include "tools/physics/ShapeDescription.h"

#include <charconv>
#include <cmath>
#include <sstream>

#include "tools/common/DescriptionWords.h"
#include "tools/physics/ShapeStreamWriter.h"

namespace qv::tools {

namespace {

// The end-pointer test refuses trailing characters, so "12x" fails although from_chars reads 12
// from it. Signs and values above 32 bits fail too.
bool ParseIndex(const std::string& text, uint32_t& out) {
  const auto result = std::from_chars(text.data(), text.data() + text.size(), out);
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// words[0] is the directive itself, hence count + 1 words. On failure out may already hold the
// values before the bad one.
bool ParseFloats(const std::vector<std::string>& words, float* out, size_t count, std::string& why) {
  if (words.size() != count + 1) {
    why = words[0] + " needs " + std::to_string(count) + (count == 1 ? " number" : " numbers");
    return false;
  }
  for (size_t i = 0; i < count; ++i) {
    if (!ParseFloat(words[i + 1], out[i])) {
      why = "\"" + words[i + 1] + "\" is not a finite number";
      return false;
    }
  }
  return true;
}

bool Directive(const std::vector<std::string>& words, bool& started, MeshShapeDesc& mesh, std::string& why) {
  const std::string& name = words[0];
  if (name == "mesh") {
    if (started || words.size() != 1) {
      why = started ? "a description holds one shape" : "mesh takes no values";
      return false;
    }
    started = true;
    return true;
  }
  if (!started) {
    why = "the description must start with mesh";
    return false;
  }
  if (name == "material") return ParseFloats(words, &mesh.material, 1, why);
  if (name == "radius") {
    if (!ParseFloats(words, &mesh.radius, 1, why)) return false;
    if (mesh.radius < 0.0f) why = "the radius is negative";
    return mesh.radius >= 0.0f;
  }
  if (name == "vertex") {
    float v[3];
    if (!ParseFloats(words, v, 3, why)) return false;
    // Only positions are scaled: 250 becomes 2.5, while the radius stays as written.
    mesh.vertices.push_back(Vec3{v[0] * 0.01f, v[1] * 0.01f, v[2] * 0.01f});
    return true;
  }
  if (name == "triangle") {
    if (words.size() != 4) {
      why = "triangle needs three vertex numbers";
      return false;
    }
    for (size_t i = 1; i < 4; ++i) {
      uint32_t index = 0;
      // The bound is the number of vertices read so far: after three vertices, 0 to 2 pass and 3
      // fails, even if a fourth vertex comes later.
      if (!ParseIndex(words[i], index) || index >= mesh.vertices.size()) {
        why = "\"" + words[i] + "\" names no vertex given before it";
        return false;
      }
      mesh.indices.push_back(index);
    }
    return true;
  }
  why = "unknown directive \"" + name + "\"";
  return false;
}

}  // namespace

bool BuildShapeFromDescription(std::string_view text, std::vector<uint8_t>& out, std::string& error) {
  MeshShapeDesc mesh;
  bool started = false;
  int line = 0;
  // With <=, a last line without a newline is still read; start then becomes size + 1 and the loop
  // ends. Skipped lines still advance the counter, so error numbers match the text.
  for (size_t start = 0; start <= text.size(); ++line) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view content = text.substr(start, end - start);
    start = end + 1;
    if (const size_t hash = content.find('#'); hash != std::string_view::npos) content = content.substr(0, hash);
    const std::vector<std::string> words = SplitWords(content);
    if (words.empty()) continue;
    std::string why;
    if (!Directive(words, started, mesh, why)) {
      error = "line " + std::to_string(line + 1) + ": " + why;
      return false;
    }
  }
  if (!started || mesh.indices.empty()) {
    error = started ? "the mesh has no triangle" : "the description holds no shape";
    return false;
  }
  ShapeStreamWriter writer;
  writer.Mesh(mesh);
  out = writer.Take();
  return true;
}

}  // namespace qv::tools
