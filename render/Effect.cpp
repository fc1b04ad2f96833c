/*
 * Builds effects (techniques made of shader passes, with named parameters) from source text and
 * runs them on OpenGL. Builder parses the text, compiles its shaders, links a program for each
 * pass and merges the programs' uniforms into one parameter table shared by all passes. The
 * setters write into that table without touching OpenGL; BeginPass uploads the values its pass
 * uses. Drawing goes Begin, BeginPass, EndPass, End, and a call out of turn is answered with
 * D3DERR_INVALIDCALL. End unbinds what the passes bound and, unless told otherwise, restores the
 * render states saved by Begin.
 */
#include "render/Effect.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/Resources.h"
#include "render/Device.h"
#include "render/EffectSource.h"
#include "render/GpuCopies.h"
#include "render/ShaderCompiler.h"
#include "render/Texture.h"

namespace {

constexpr std::string_view kAlphaTestReference = "AlphaTestReference";

// Makes the compiler count the text that follows from the given line, so its messages point into
// the effect source rather than into the assembled shader.
std::string LineDirective(int line) { return "#line " + std::to_string(line) + "\n"; }

// OpenGL reports an array uniform under its first element's name; callers look it up without that,
// so "Bones[0]" becomes "Bones".
std::string_view WithoutArraySuffix(std::string_view name) {
  if (name.ends_with("[0]")) name.remove_suffix(3);
  return name;
}

}  // namespace

// Compiles an effect source into an Effect: shaders, then one linked program a pass, then the
// parameter table gathered from the programs' active uniforms.
class Effect::Builder {
 public:
  Builder(Effect& effect, std::string_view label) : effect_(effect), label_(label) {}

  HRESULT Build(std::string_view text) {
    std::string error;
    if (!ParseEffectSource(text, source_, error)) return Invalid(error);
    // All shaders are compiled before the first pass is linked, since a pass names its shaders and
    // several passes may share one.
    HRESULT status = CompileShaders();
    if (Failed(status)) return status;
    for (const EffectTechniqueText& techniqueText : source_.techniques) {
      Technique technique{techniqueText.name, {}};
      for (const EffectPassText& passText : techniqueText.passes) {
        Pass pass;
        status = BuildPass(passText, pass);
        if (Failed(status)) return status;
        technique.passes.push_back(std::move(pass));
      }
      effect_.techniques_.push_back(std::move(technique));
    }
    return S_OK;
  }

 private:
  // Prints the reason under the effect's label and returns the status, so that a failing step can
  // report and leave in one statement.
  HRESULT Invalid(const std::string& reason) const {
    std::fprintf(stderr, "%s: %s\n", label_.c_str(), reason.c_str());
    return D3DXERR_INVALIDDATA;
  }

  HRESULT CompileShaders() {
    shaders_.resize(source_.shaders.size());
    for (std::size_t i = 0; i < source_.shaders.size(); ++i) {
      const EffectShaderText& shader = source_.shaders[i];
      const EffectShaderText* common = source_.FindCommon(shader.stage);
      const std::string commonLine = LineDirective(common != nullptr ? common->firstLine : 1);
      const std::string shaderLine = LineDirective(shader.firstLine);
      const GpuObjectKind kind = shader.stage == ShaderStage::Vertex
                                     ? GpuObjectKind::VertexShader
                                     : GpuObjectKind::FragmentShader;
      const std::string label = label_ + " " + shader.name;
      // The version line has to come first, as GLSL allows nothing but comments and white space
      // before it. The common text precedes the shader that uses it.
      const HRESULT status = CompileShader(
          effect_.device_, kind, label,
          {kGlslVersionLine, commonLine, common != nullptr ? common->text : std::string(),
           shaderLine, shader.text},
          shaders_[i]);
      if (Failed(status)) return status;
    }
    return S_OK;
  }

  // Turns the found text's position in source_.shaders into the index of its compiled object: the
  // third text gives shaders_[2]. The name must be that of a shader in the source.
  const GpuObject& CompiledShader(const std::string& name) const {
    const EffectShaderText* shader = source_.FindShader(name);
    return shaders_[static_cast<std::size_t>(shader - source_.shaders.data())];
  }

  HRESULT BuildPass(const EffectPassText& text, Pass& pass) {
    pass.name = text.name;
    const std::string label = label_ + " pass " + text.name;
    HRESULT status = LinkProgram(effect_.device_, label, CompiledShader(text.vertexShader),
                                 CompiledShader(text.fragmentShader), pass.program);
    if (Failed(status)) return status;
    const GLuint program = pass.program.name();
    pass.alphaTestReferenceLocation =
        glGetUniformLocation(program, std::string(kAlphaTestReference).c_str());
    // -1 tells the shader that this pass has no alpha test.
    pass.alphaTestReference = text.states.alphaTestEnable ? text.states.alphaRef : -1;
    // The test is carried out by the fragment shader, so without this uniform the pass would draw
    // as if it had none. The location is -1 when the linked program does not use the name.
    if (text.states.alphaTestEnable && pass.alphaTestReferenceLocation < 0) {
      return Invalid("pass " + text.name + " has an alpha test, and its fragment shader reads no " +
                     std::string(kAlphaTestReference));
    }
    return GatherUniforms(pass);
  }

  // Enters the linked program's active uniforms in the shared parameter table and notes where this
  // pass keeps them. Uniforms the linker dropped as unused do not show up, so a name that no pass
  // uses gets no parameter.
  HRESULT GatherUniforms(Pass& pass) {
    const GLuint program = pass.program.name();
    GLint uniformCount = 0;
    GLint longestName = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &uniformCount);
    glGetProgramiv(program, GL_ACTIVE_UNIFORM_MAX_LENGTH, &longestName);
    std::string buffer(static_cast<std::size_t>(longestName) + 1, '\0');
    // glUniform1i below writes to the current program, so this one has to be in use during the
    // loop.
    glUseProgram(program);
    for (GLint i = 0; i < uniformCount; ++i) {
      GLsizei length = 0;
      GLint size = 0;
      GLenum type = 0;
      glGetActiveUniform(program, static_cast<GLuint>(i), static_cast<GLsizei>(buffer.size()),
                         &length, &size, &type, buffer.data());
      const std::string name(WithoutArraySuffix(std::string_view(buffer.data(), length)));
      // BeginPass sets this one from the pass's own state; it is not offered to callers as a
      // parameter.
      if (name == kAlphaTestReference) continue;
      ParameterType parameterType;
      if (type == GL_FLOAT_MAT4) {
        parameterType = ParameterType::Matrix;
      } else if (type == GL_FLOAT_VEC4) {
        parameterType = ParameterType::Vector;
      } else if (type == GL_SAMPLER_2D) {
        parameterType = ParameterType::Texture;
      } else {
        glUseProgram(0);
        return Invalid("parameter " + name + " is of a type effects do not offer");
      }
      const int index = FindOrAddParameter(name, parameterType, static_cast<std::uint32_t>(size));
      if (index < 0) {
        glUseProgram(0);
        return Invalid("parameter " + name + " has different types in two passes");
      }
      // Taken after the call above, which may have added a parameter and moved the vector's
      // elements.
      const Parameter& parameter = effect_.parameters_[static_cast<std::size_t>(index)];
      const int location = glGetUniformLocation(program, name.c_str());
      if (parameter.type == ParameterType::Texture) {
        // The program remembers its sampler's unit, so this is done once here and BeginPass has
        // just the texture to bind.
        glUniform1i(location, static_cast<GLint>(parameter.textureUnit));
      }
      // The size is this pass's own, which may be less than the parameter's. If one pass declares
      // 20 matrices and another 60, the parameter holds 60 and the first pass uploads 20.
      pass.bindings.push_back({index, location, static_cast<std::uint32_t>(size)});
    }
    glUseProgram(0);
    return S_OK;
  }

  // The parameter's index, grown to the largest array any pass declares; -1 when the name is
  // already a parameter of another type.
  int FindOrAddParameter(const std::string& name, ParameterType type, std::uint32_t count) {
    std::vector<Parameter>& parameters = effect_.parameters_;
    std::uint32_t textureUnits = 0;
    for (std::size_t i = 0; i < parameters.size(); ++i) {
      Parameter& parameter = parameters[i];
      // Counts the texture parameters passed on the way. A new texture takes the next free unit,
      // so the third one gets unit 2. Parameters are appended and not reordered, so a unit stays
      // the same across passes.
      if (parameter.type == ParameterType::Texture) ++textureUnits;
      if (parameter.name != name) continue;
      if (parameter.type != type) return -1;
      if (count > parameter.elementCount) Resize(parameter, count);
      return static_cast<int>(i);
    }
    Parameter parameter;
    parameter.name = name;
    parameter.type = type;
    parameter.textureUnit = textureUnits;
    Resize(parameter, count);
    parameters.push_back(std::move(parameter));
    return static_cast<int>(parameters.size() - 1);
  }

  // Sets the element count and the room for its floats: 60 matrices take 960. New floats start at
  // zero and those already there stay. Textures take none, as they are held by pointer.
  static void Resize(Parameter& parameter, std::uint32_t count) {
    parameter.elementCount = count;
    const std::size_t floats = parameter.type == ParameterType::Matrix   ? 16
                               : parameter.type == ParameterType::Vector ? 4
                                                                         : 0;
    parameter.values.resize(floats * count, 0.0f);
  }

  Effect& effect_;
  std::string label_;
  EffectSource source_;
  std::vector<GpuObject> shaders_;  // compiled, in the order of source_.shaders
};

HRESULT Effect::Create(Device& device, std::string_view label, std::string_view source,
                       std::uint32_t flags, std::unique_ptr<Effect>& out) {
  // D3DXFX_NOT_CLONEABLE is the one flag accepted here, and it changes nothing in what is built.
  if ((flags & ~D3DXFX_NOT_CLONEABLE) != 0) return D3DERR_INVALIDCALL;
  std::unique_ptr<Effect> effect(new Effect(device));
  Builder builder(*effect, label);
  const HRESULT status = builder.Build(source);
  // A half-built effect is dropped here, and out keeps what it held before.
  if (Failed(status)) return status;
  out = std::move(effect);
  return S_OK;
}

Effect::~Effect() = default;

TechniqueHandle Effect::GetTechniqueByName(std::string_view name) const {
  for (std::size_t i = 0; i < techniques_.size(); ++i) {
    if (techniques_[i].name == name) return TechniqueHandle{static_cast<int>(i)};
  }
  return TechniqueHandle{};
}

// The handle is the parameter's index in the table. An unknown name gives a handle that the
// setters refuse, so a caller may look a name up without checking and see the failure when setting
// it.
ParameterHandle Effect::GetParameterByName(std::string_view name) const {
  for (std::size_t i = 0; i < parameters_.size(); ++i) {
    if (parameters_[i].name == name) return ParameterHandle{static_cast<int>(i)};
  }
  return ParameterHandle{};
}

HRESULT Effect::SetTechnique(TechniqueHandle technique) {
  // The technique cannot change between Begin and End, because BeginPass checks its pass number
  // against the current one and the caller was given that one's pass count.
  if (begun_ || technique.IsNone() ||
      static_cast<std::size_t>(technique.index) >= techniques_.size()) {
    return D3DERR_INVALIDCALL;
  }
  currentTechnique_ = technique.index;
  return S_OK;
}

// The check the setters share: the handle must be in the table, the type must match and count must
// fit the declared array. Null means the call is refused before anything is written.
Effect::Parameter* Effect::Writable(ParameterHandle handle, ParameterType type,
                                    std::uint32_t count) {
  if (handle.IsNone() || static_cast<std::size_t>(handle.index) >= parameters_.size()) {
    return nullptr;
  }
  Parameter& parameter = parameters_[static_cast<std::size_t>(handle.index)];
  if (parameter.type != type || count > parameter.elementCount) return nullptr;
  return &parameter;
}

HRESULT Effect::SetMatrix(ParameterHandle parameter, const Matrix4& matrix) {
  return SetMatrixArray(parameter, &matrix, 1);
}

HRESULT Effect::SetMatrixArray(ParameterHandle handle, const Matrix4* matrices,
                               std::uint32_t count) {
  Parameter* parameter = Writable(handle, ParameterType::Matrix, count);
  if (parameter == nullptr || (matrices == nullptr && count > 0)) return D3DERR_INVALIDCALL;
  for (std::uint32_t i = 0; i < count; ++i) {
    // Matrix i starts at float 16 * i, so the third one at 32. Elements past count keep their
    // earlier values.
    std::memcpy(&parameter->values[i * 16], &matrices[i].m[0][0], sizeof(float) * 16);
  }
  return S_OK;
}

HRESULT Effect::SetVector(ParameterHandle handle, const Vector4& vector) {
  Parameter* parameter = Writable(handle, ParameterType::Vector, 1);
  if (parameter == nullptr) return D3DERR_INVALIDCALL;
  const float values[4] = {vector.x, vector.y, vector.z, vector.w};
  std::copy(std::begin(values), std::end(values), parameter->values.begin());
  return S_OK;
}

HRESULT Effect::SetTexture(ParameterHandle handle, Texture* texture) {
  Parameter* parameter = Writable(handle, ParameterType::Texture, 1);
  if (parameter == nullptr) return D3DERR_INVALIDCALL;
  // The pointer is kept and followed at a later BeginPass, so the texture must still exist then.
  // Null is allowed and leaves the unit empty.
  parameter->texture = texture;
  return S_OK;
}

HRESULT Effect::Begin(std::uint32_t* passCount, std::uint32_t flags) {
  // Refuses a second Begin before End, and a Begin before any technique was set.
  if (begun_ || currentTechnique_ < 0) return D3DERR_INVALIDCALL;
  const Technique& technique = techniques_[static_cast<std::size_t>(currentTechnique_)];
  if (passCount != nullptr) *passCount = static_cast<std::uint32_t>(technique.passes.size());
  restoreStates_ = (flags & D3DXFX_DONOTSAVESTATE) == 0;
  if (restoreStates_) savedStates_ = device_.CurrentRenderStates();
  begun_ = true;
  return S_OK;
}

// Puts the pass's program in use and uploads the parameters as they are now. A value set after
// this call reaches the shader at the next BeginPass.
HRESULT Effect::BeginPass(std::uint32_t pass) {
  if (!begun_ || inPass_) return D3DERR_INVALIDCALL;
  const Technique& technique = techniques_[static_cast<std::size_t>(currentTechnique_)];
  if (pass >= technique.passes.size()) return D3DERR_INVALIDCALL;
  const Pass& chosen = technique.passes[pass];
  glUseProgram(chosen.program.name());
  UploadParameters(chosen);
  // Goes by whether the shader reads the uniform, not by whether the pass has a test, so a shader
  // that reads it also gets the -1.
  if (chosen.alphaTestReferenceLocation >= 0) {
    glUniform1i(chosen.alphaTestReferenceLocation, chosen.alphaTestReference);
  }
  inPass_ = true;
  return S_OK;
}

void Effect::UploadParameters(const Pass& pass) {
  for (const Binding& binding : pass.bindings) {
    const Parameter& parameter = parameters_[static_cast<std::size_t>(binding.parameter)];
    const auto count = static_cast<GLsizei>(binding.elementCount);
    switch (parameter.type) {
      case ParameterType::Matrix:
        // The values lie row by row and OpenGL expects columns, hence GL_TRUE to transpose them on
        // the way.
        glUniformMatrix4fv(binding.location, count, GL_TRUE, parameter.values.data());
        break;
      case ParameterType::Vector:
        glUniform4fv(binding.location, count, parameter.values.data());
        break;
      case ParameterType::Texture:
        glActiveTexture(GL_TEXTURE0 + parameter.textureUnit);
        glBindTexture(GL_TEXTURE_2D, parameter.texture != nullptr
                                         ? PrepareTexture(device_, *parameter.texture)
                                         : 0);
        break;
    }
  }
  // Unit 0 is made active again, so that code binding a texture without choosing a unit does not
  // replace one of the effect's.
  glActiveTexture(GL_TEXTURE0);
}

// Leaves program and textures bound; the next BeginPass replaces them or End clears them.
HRESULT Effect::EndPass() {
  if (!inPass_) return D3DERR_INVALIDCALL;
  inPass_ = false;
  return S_OK;
}

HRESULT Effect::End() {
  if (!begun_) return D3DERR_INVALIDCALL;
  begun_ = false;
  // A pass still open is closed along with the effect.
  inPass_ = false;
  glUseProgram(0);
  // Goes through the whole table rather than one pass's bindings, since different passes may have
  // filled different units.
  for (const Parameter& parameter : parameters_) {
    if (parameter.type != ParameterType::Texture) continue;
    glActiveTexture(GL_TEXTURE0 + parameter.textureUnit);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  glActiveTexture(GL_TEXTURE0);
  if (restoreStates_) device_.RestoreRenderStates(savedStates_);
  return S_OK;
}

// Uses the resource's name as the effect's label, so that messages about its source name the
// resource. A resource that is missing or empty is reported on standard error and leaves out as it
// was.
HRESULT CreateEffectFromResource(Device& device, std::string_view resourceName,
                                 std::uint32_t flags, std::unique_ptr<Effect>& out) {
  const std::span<const unsigned char> bytes = FindResource(resourceName);
  if (bytes.empty()) {
    // The name is a view that need not end in a zero byte, so its length is passed along.
    std::fprintf(stderr, "%.*s: no such resource\n", static_cast<int>(resourceName.size()),
                 resourceName.data());
    return D3DXERR_INVALIDDATA;
  }
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return Effect::Create(device, resourceName, text, flags, out);
}
