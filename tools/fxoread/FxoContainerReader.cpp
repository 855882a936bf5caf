/*
 * Decodes a container, and the payload inside it, through a forward-only cursor whose first fault
 * sticks. Later reads then give zeros or empty values, so the parsing code runs straight on and
 * looks at the outcome once at the end. ReadContainer yields the payload as raw bytes; ReadPayload
 * takes such bytes and decodes parameters, programs and techniques in file order. On failure both
 * leave the output partly filled, so callers must go by the returned bool.
 */
#include "tools/fxoread/FxoContainerReader.h"

#include <cstring>

namespace qv::tools::fxo {

namespace {

// Reads forward through a byte range; each Take fails (and stays failed) when the bytes run out.
class Cursor {
 public:
  explicit Cursor(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  bool Ok() const { return ok_; }
  // Zero after a fault, even when unread bytes remain.
  size_t Left() const { return ok_ ? bytes_.size() - at_ : 0; }
  const std::string& Fault() const { return fault_; }

  // Keeps the first reason only, since later faults merely follow from it. The offset is where a
  // failed read would have begun, or the byte after a value that was read and then refused: a
  // wrong magic is reported at byte 4.
  void Fail(std::string why) {
    if (ok_) fault_ = std::move(why) + " (at byte " + std::to_string(at_) + ")";
    ok_ = false;
  }

  // Builds the value low byte first, whatever the host's byte order: 34 12 with width 2 gives
  // 0x1234. A failed read returns 0, so a count that could not be read runs no loop.
  uint64_t Little(size_t width, const char* what) {
    if (!Need(width, what)) return 0;
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i) value |= static_cast<uint64_t>(bytes_[at_ + i]) << (8 * i);
    at_ += width;
    return value;
  }
  uint8_t U8(const char* what) { return static_cast<uint8_t>(Little(1, what)); }
  uint16_t U16(const char* what) { return static_cast<uint16_t>(Little(2, what)); }
  uint32_t U32(const char* what) { return static_cast<uint32_t>(Little(4, what)); }

  // The size is checked before the allocation, so a stored size of 0xFFFFFFFF in a short file
  // fails without reserving that much.
  std::vector<uint8_t> Bytes(size_t count, const char* what) {
    if (!Need(count, what)) return {};
    std::vector<uint8_t> out(bytes_.begin() + static_cast<std::ptrdiff_t>(at_),
                             bytes_.begin() + static_cast<std::ptrdiff_t>(at_ + count));
    at_ += count;
    return out;
  }
  std::string Chars(size_t count, const char* what) {
    const std::vector<uint8_t> raw = Bytes(count, what);
    return std::string(raw.begin(), raw.end());
  }
  // The length is read as an argument, before Chars starts, so the cursor already stands on the
  // first character.
  std::string Short(const char* what) { return Chars(U16(what), what); }
  std::string Long(const char* what) { return Chars(U32(what), what); }

 private:
  bool Need(size_t count, const char* what) {
    if (!ok_) return false;
    // at_ never passes the end, so this subtraction cannot wrap, whereas at_ + count could for a
    // huge count.
    if (bytes_.size() - at_ < count) {
      Fail(std::string("the file ends inside ") + what);
      return false;
    }
    return true;
  }

  std::span<const uint8_t> bytes_;
  size_t at_ = 0;
  bool ok_ = true;
  std::string fault_;
};

// Counts are checked against the bytes left before anything is reserved: each entry takes at least
// `smallest` bytes.
bool Plausible(Cursor& in, uint64_t count, size_t smallest, const char* what) {
  // Dividing avoids overflow in count * smallest. With 23 bytes left and entries of at least 5
  // bytes, a count of 4 passes and 5 fails. This is only a lower bound; longer entries are still
  // caught by the individual reads.
  if (in.Ok() && count > in.Left() / smallest) {
    in.Fail(std::string("the count of ") + what + " (" + std::to_string(count) + ") is more than the bytes left hold");
  }
  return in.Ok();
}

std::vector<PayloadAnnotation> Annotations(Cursor& in) {
  std::vector<PayloadAnnotation> list;
  const uint16_t count = in.U16("an annotation count");
  // The shortest annotation is an empty string one: name length 2, type 1, text length 2.
  if (!Plausible(in, count, 5, "annotations")) return list;
  for (uint16_t i = 0; i < count && in.Ok(); ++i) {
    PayloadAnnotation a;
    a.name = in.Short("an annotation name");
    a.type = in.U8("an annotation type");
    if (a.type == 4) {
      a.text = in.Short("an annotation string");
    } else if (a.type >= 1 && a.type <= 3) {
      a.word = in.U32("an annotation value");
    } else if (in.Ok()) {
      // A type byte that could not be read comes back as 0 and lands in this branch too; the Ok
      // test keeps it from being described as a bad type.
      in.Fail("annotation " + a.name + " has type " + std::to_string(a.type) + ", not bool, int, float or string");
    }
    list.push_back(std::move(a));
  }
  return list;
}

std::vector<StateValue> States(Cursor& in, const char* what) {
  std::vector<StateValue> list;
  const uint16_t count = in.U16(what);
  if (!Plausible(in, count, 8, what)) return list;
  for (uint16_t i = 0; i < count && in.Ok(); ++i) {
    StateValue s;
    s.state = in.U32(what);
    s.value = in.U32(what);
    list.push_back(s);
  }
  return list;
}

// Reads the fields in stored order; swapping two reads would misplace everything after them. The
// program, texture and used-parameter indices are kept as read, without comparing them with the
// lists they point into.
Pass ReadPass(Cursor& in) {
  Pass pass;
  pass.name = in.Short("a pass name");
  pass.annotations = Annotations(in);
  pass.program = in.U16("a pass's program index");
  pass.renderStates = States(in, "render states");
  const uint16_t samplers = in.U16("a sampler count");
  // An empty sampler takes 7 bytes: name length 2, unit 1, texture 2, state count 2.
  if (Plausible(in, samplers, 7, "samplers")) {
    for (uint16_t i = 0; i < samplers && in.Ok(); ++i) {
      Sampler s;
      s.glslName = in.Short("a sampler name");
      s.unit = in.U8("a sampler unit");
      s.textureParameter = in.U16("a sampler's texture");
      s.states = States(in, "sampler states");
      pass.samplers.push_back(std::move(s));
    }
  }
  const uint16_t used = in.U16("a used-parameter count");
  if (Plausible(in, used, 2, "used parameters")) {
    for (uint16_t i = 0; i < used && in.Ok(); ++i) pass.used.push_back(in.U16("a used parameter"));
  }
  return pass;
}

}  // namespace

bool ReadContainer(std::span<const uint8_t> file, Container& container, std::string& error) {
  container = Container{};
  Cursor in(file);
  const std::string magic = in.Chars(4, "the magic");
  // Testing Ok first lets a file shorter than four bytes keep its own fault.
  if (in.Ok() && magic != "SRHR") in.Fail("the magic is not SRHR");
  container.version = in.U32("the version");
  if (in.Ok() && container.version != 3 && container.version != 4) {
    in.Fail("the version is " + std::to_string(container.version) + ", not 3 or 4");
  }
  const uint16_t count = in.U16("the annotation count");
  const std::vector<uint8_t> stored = in.Bytes(16, "the header block");
  if (in.Ok()) {
    // Undoes the split into even and odd bytes: k = 3 puts file byte 13 at block index 6 and file
    // byte 21 at index 7.
    for (size_t k = 0; k < 8; ++k) {
      container.headerBlock[2 * k] = stored[k];
      container.headerBlock[2 * k + 1] = stored[8 + k];
    }
  }
  // Nothing is reserved from this count, so an excessive one simply runs into the end of the file
  // and stops there.
  for (uint16_t i = 0; i < count && in.Ok(); ++i) {
    ContainerAnnotation a;
    a.name = in.Short("an annotation name");
    a.type = in.U8("an annotation type");
    a.value = in.Short("an annotation value");
    container.annotations.push_back(std::move(a));
  }
  if (in.Ok() && container.version == 4) {
    const uint32_t size = in.U32("the payload size");
    container.payload = in.Bytes(size, "the payload");
    // Version 4 states its payload size, so leftover bytes are a fault. Version 3 has no size to
    // compare with and takes whatever is left.
    if (in.Ok() && in.Left() != 0) in.Fail(std::to_string(in.Left()) + " bytes follow the payload");
  } else if (in.Ok()) {
    container.payload = in.Bytes(in.Left(), "the payload");
  }
  if (!in.Ok()) {
    error = in.Fault();
    return false;
  }
  return true;
}

bool ReadPayload(std::span<const uint8_t> bytes, Payload& payload, std::string& error) {
  payload = Payload{};
  Cursor in(bytes);
  // The read must stand left of the Ok test, which would otherwise report the state before it.
  if (in.Chars(4, "the payload magic") != "QVFX" && in.Ok()) in.Fail("the payload magic is not QVFX");
  payload.version = in.U32("the payload version");
  const uint32_t parameters = in.U32("the parameter count");
  if (Plausible(in, parameters, 14, "parameters")) {
    for (uint32_t i = 0; i < parameters && in.Ok(); ++i) {
      Parameter p;
      p.name = in.Short("a parameter name");
      p.semantic = in.Short("a semantic");
      p.parameterClass = in.U8("a parameter class");
      p.type = in.U8("a parameter type");
      p.rows = in.U8("a parameter's rows");
      p.columns = in.U8("a parameter's columns");
      p.elements = in.U16("a parameter's elements");
      p.flags = in.U16("a parameter's flags");
      p.defaultValue = in.Bytes(in.U32("a default value size"), "a default value");
      p.annotations = Annotations(in);
      payload.parameters.push_back(std::move(p));
    }
  }
  const uint32_t programs = in.U32("the program count");
  // At least 12 bytes: name length 2, two source lengths of 4 each, uniform count 2.
  if (Plausible(in, programs, 12, "programs")) {
    for (uint32_t i = 0; i < programs && in.Ok(); ++i) {
      Program p;
      p.name = in.Short("a program name");
      p.vertexSource = in.Long("a vertex source");
      p.fragmentSource = in.Long("a fragment source");
      const uint16_t uniforms = in.U16("a uniform count");
      if (Plausible(in, uniforms, 4, "uniforms")) {
        for (uint16_t u = 0; u < uniforms && in.Ok(); ++u) {
          Uniform uniform;
          uniform.glslName = in.Short("a uniform name");
          uniform.parameter = in.U16("a uniform's parameter");
          p.uniforms.push_back(std::move(uniform));
        }
      }
      payload.programs.push_back(std::move(p));
    }
  }
  const uint32_t techniques = in.U32("the technique count");
  if (Plausible(in, techniques, 6, "techniques")) {
    for (uint32_t i = 0; i < techniques && in.Ok(); ++i) {
      Technique t;
      t.name = in.Short("a technique name");
      t.annotations = Annotations(in);
      const uint16_t passes = in.U16("a pass count");
      // At least 12 bytes: the name length, program index and the annotation, state, sampler and
      // used counts, 2 each.
      if (Plausible(in, passes, 12, "passes")) {
        for (uint16_t p = 0; p < passes && in.Ok(); ++p) t.passes.push_back(ReadPass(in));
      }
      payload.techniques.push_back(std::move(t));
    }
  }
  if (in.Ok() && in.Left() != 0) in.Fail(std::to_string(in.Left()) + " bytes follow the techniques");
  if (!in.Ok()) {
    error = in.Fault();
    return false;
  }
  return true;
}

}  // namespace qv::tools::fxo
