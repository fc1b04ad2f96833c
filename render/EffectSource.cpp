/*
 * Text is cut into lines, and a parser turns them into sections of shader text and techniques with
 * their passes. A line starting with @ closes the open section and may open another; other lines
 * go to the open shader section, or must be blank or a // comment when none is open. Names are
 * checked as each directive is read, so shaders have to stand before the passes that use them.
 * Parsing stops at the first error, and a last check runs once all lines are in.
 */
#include "render/EffectSource.h"

#include <charconv>

#include "render/DeviceTypes.h"

namespace {

// Runs of spaces and tabs count as one separator, and blanks at either end yield no empty word.
// The words are views into line, so they are good only as long as the text behind it; whatever is
// kept is copied into a std::string.
std::vector<std::string_view> SplitWords(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    std::size_t end = at;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
    if (end > at) words.push_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

bool IsBlankOrComment(std::string_view line) {
  const std::size_t first = line.find_first_not_of(" \t");
  return first == std::string_view::npos || line.substr(first).starts_with("//");
}

// Leaves stage untouched when it answers false. Callers pass an uninitialised variable and must
// not read it in that case.
bool ParseStage(std::string_view word, ShaderStage& stage) {
  if (word == "vertex") {
    stage = ShaderStage::Vertex;
  } else if (word == "fragment") {
    stage = ShaderStage::Fragment;
  } else {
    return false;
  }
  return true;
}

bool ParseAlphaFunc(std::string_view value, std::uint32_t& func) {
  // The alpha test is a comparison in the fragment shaders; "greater than the reference" is the
  // one they make.
  if (value != "GREATER") return false;
  func = D3DCMP_GREATER;
  return true;
}

// Takes one word of a @pass line. Since the line was split at blanks, no blanks may surround the
// equals sign: "AlphaRef = 5" arrives as three words and fails at the first. When a state is given
// twice, the later value stands.
bool ParseState(std::string_view word, EffectPassStates& states, std::string& reason) {
  const std::size_t equals = word.find('=');
  if (equals == std::string_view::npos) {
    reason = "a pass state is written name=value";
    return false;
  }
  const std::string_view name = word.substr(0, equals);
  const std::string_view value = word.substr(equals + 1);
  if (name == "AlphaTestEnable") {
    if (value != "TRUE" && value != "FALSE") {
      reason = "AlphaTestEnable is TRUE or FALSE";
      return false;
    }
    states.alphaTestEnable = value == "TRUE";
  } else if (name == "AlphaFunc") {
    if (!ParseAlphaFunc(value, states.alphaFunc)) {
      reason = "AlphaFunc offers GREATER only";
      return false;
    }
  } else if (name == "AlphaRef") {
    int reference = -1;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), reference);
    // from_chars stops at the first character that is not part of the number, so the end is
    // compared too: "12x" parses as 12 but ends early and is refused. An empty value is an error,
    // "-1" fails the lower bound and "256" the upper.
    if (error != std::errc() || end != value.data() + value.size() || reference < 0 ||
        reference > 255) {
      reason = "AlphaRef is a number from 0 to 255";
      return false;
    }
    states.alphaRef = reference;
  } else if (name == "ShadeMode") {
    // Interpolated outputs are GLSL's default, so Gouraud shading is all there is to offer.
    if (value != "GOURAUD") {
      reason = "ShadeMode offers GOURAUD only";
      return false;
    }
  } else {
    reason = "unknown pass state " + std::string(name);
    return false;
  }
  return true;
}

// Fills the EffectSource it is given, which must outlive it. Line is called once for each source
// line in order, and Finish after the last one, if none failed.
class Parser {
 public:
  explicit Parser(EffectSource& out) : out_(out) {}

  bool Line(std::string_view line, int number, std::string& error) {
    // Only an @ in the first column makes a directive; an indented one is ordinary text. The test
    // also means that SplitWords returns at least one word, which Directive relies on when it
    // reads words[0].
    if (line.starts_with("@")) return Directive(SplitWords(line), number, error);
    if (current_ != nullptr) {
      // Blank lines and comments are kept as well, so line k of the stored text, counted from 0,
      // is source line firstLine + k.
      current_->text.append(line);
      current_->text.push_back('\n');
      return true;
    }
    if (IsBlankOrComment(line)) return true;
    error = Where(number) + "text outside a shader section";
    return false;
  }

  // A technique's passes follow it, so whether it has any is known only at the end of the text.
  // The message therefore carries no line number.
  bool Finish(std::string& error) {
    for (const EffectTechniqueText& technique : out_.techniques) {
      if (technique.passes.empty()) {
        error = "technique " + technique.name + " has no pass";
        return false;
      }
    }
    return true;
  }

 private:
  static std::string Where(int number) { return "line " + std::to_string(number) + ": "; }

  bool Directive(const std::vector<std::string_view>& words, int number, std::string& error) {
    current_ = nullptr;
    const std::string_view kind = words[0];
    std::string reason;
    bool ok = false;
    if (kind == "@common") {
      ok = Common(words, number, reason);
    } else if (kind == "@shader") {
      ok = Shader(words, number, reason);
    } else if (kind == "@technique") {
      ok = Technique(words, reason);
    } else if (kind == "@pass") {
      ok = Pass(words, reason);
    } else {
      reason = "unknown directive " + std::string(kind);
    }
    if (!ok) error = Where(number) + reason;
    return ok;
  }

  bool Common(const std::vector<std::string_view>& words, int number, std::string& reason) {
    ShaderStage stage;
    if (words.size() != 2 || !ParseStage(words[1], stage)) {
      reason = "@common takes a stage: vertex or fragment";
      return false;
    }
    if (out_.FindCommon(stage) != nullptr) {
      reason = "a second common section for one stage";
      return false;
    }
    out_.commons.push_back({"", stage, "", number + 1});
    current_ = &out_.commons.back();
    return true;
  }

  bool Shader(const std::vector<std::string_view>& words, int number, std::string& reason) {
    ShaderStage stage;
    if (words.size() != 3 || !ParseStage(words[2], stage)) {
      reason = "@shader takes a name and a stage";
      return false;
    }
    if (out_.FindShader(words[1]) != nullptr) {
      reason = "a second shader named " + std::string(words[1]);
      return false;
    }
    out_.shaders.push_back({std::string(words[1]), stage, "", number + 1});
    current_ = &out_.shaders.back();
    return true;
  }

  bool Technique(const std::vector<std::string_view>& words, std::string& reason) {
    if (words.size() != 2) {
      reason = "@technique takes a name";
      return false;
    }
    for (const EffectTechniqueText& technique : out_.techniques) {
      if (technique.name == words[1]) {
        reason = "a second technique named " + std::string(words[1]);
        return false;
      }
    }
    out_.techniques.push_back({std::string(words[1]), {}});
    return true;
  }

  // The pass joins the technique declared last, and its name has to be unique only within that
  // technique. It is built aside and added after all checks, so a refused pass never enters the
  // technique.
  bool Pass(const std::vector<std::string_view>& words, std::string& reason) {
    if (out_.techniques.empty()) {
      reason = "a pass outside a technique";
      return false;
    }
    if (words.size() < 4) {
      reason = "@pass takes a name, a vertex shader and a fragment shader";
      return false;
    }
    EffectTechniqueText& technique = out_.techniques.back();
    for (const EffectPassText& pass : technique.passes) {
      if (pass.name == words[1]) {
        reason = "a second pass named " + std::string(words[1]);
        return false;
      }
    }
    EffectPassText pass{std::string(words[1]), std::string(words[2]), std::string(words[3]), {}};
    if (!NamesShader(pass.vertexShader, ShaderStage::Vertex, reason) ||
        !NamesShader(pass.fragmentShader, ShaderStage::Fragment, reason)) {
      return false;
    }
    for (std::size_t i = 4; i < words.size(); ++i) {
      if (!ParseState(words[i], pass.states, reason)) return false;
    }
    // Checked after the whole line is read, so AlphaTestEnable and AlphaFunc may come in either
    // order. AlphaRef may be left out and is then 0.
    if (pass.states.alphaTestEnable && pass.states.alphaFunc == 0) {
      reason = "an alpha test needs its AlphaFunc";
      return false;
    }
    technique.passes.push_back(std::move(pass));
    return true;
  }

  // Shaders are declared before the passes that use them.
  bool NamesShader(const std::string& name, ShaderStage stage, std::string& reason) const {
    const EffectShaderText* shader = out_.FindShader(name);
    if (shader == nullptr || shader->stage != stage) {
      reason = "no " + std::string(stage == ShaderStage::Vertex ? "vertex" : "fragment") +
               " shader named " + name;
      return false;
    }
    return true;
  }

  EffectSource& out_;
  // The section that text lines go to: always the last one added, and reset by every directive
  // before anything is added.
  EffectShaderText* current_ = nullptr;
};

}  // namespace

// The pointer leads into the shaders vector and is good only until that vector grows or is
// replaced. Null means no shader has the name.
const EffectShaderText* EffectSource::FindShader(std::string_view name) const {
  for (const EffectShaderText& shader : shaders) {
    if (shader.name == name) return &shader;
  }
  return nullptr;
}

const EffectShaderText* EffectSource::FindCommon(ShaderStage stage) const {
  for (const EffectShaderText& common : commons) {
    if (common.stage == stage) return &common;
  }
  return nullptr;
}

// Clears out first, and on failure leaves in it the sections read up to the bad line. error is
// written only on failure.
bool ParseEffectSource(std::string_view text, EffectSource& out, std::string& error) {
  out = EffectSource{};
  Parser parser(out);
  int number = 0;
  while (!text.empty()) {
    ++number;
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A line feed at the very end starts no further line: "a\nb\n" is two lines, as is "a\nb".
    // Without a line feed the rest of the text is the last line.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!parser.Line(line, number, error)) return false;
  }
  return parser.Finish(error);
}
