/*
 * Compiles GLSL shaders and links them into programs, writing the driver's log to standard error
 * on failure. CompileShader runs once for each stage, and LinkProgram then joins the two results.
 * Both build into a local GpuObject and move it to out only on success, so a failure deletes the
 * new object and leaves out as it was. The context must be current throughout.
 */
#include "render/ShaderCompiler.h"

#include <epoxy/gl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "render/Device.h"
#include "render/VertexSemantics.h"

namespace {

const char* StageName(GpuObjectKind kind) {
  return kind == GpuObjectKind::VertexShader ? "vertex" : "fragment";
}

const char* ContextGlslVersion() {
  const GLubyte* version = glGetString(GL_SHADING_LANGUAGE_VERSION);
  return version != nullptr ? reinterpret_cast<const char*>(version) : "unknown";
}

std::string ShaderLog(GLuint shader) {
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  std::string log(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  // The length counts the closing zero byte, so the string ends in one; the callers print it
  // through c_str, which stops there.
  if (length > 0) glGetShaderInfoLog(shader, length, nullptr, log.data());
  return log;
}

std::string ProgramLog(GLuint program) {
  GLint length = 0;
  glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
  std::string log(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  if (length > 0) glGetProgramInfoLog(program, length, nullptr, log.data());
  return log;
}

// The line must begin with "#version ", since the prefix is cut by length without a look at it:
// "#version 330 core\n" gives "330 core".
std::string_view VersionOf(std::string_view line) {
  line.remove_prefix(std::string_view("#version ").size());
  while (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  return line;
}

}  // namespace

HRESULT CompileShader(Device& device, GpuObjectKind kind, std::string_view label,
                      std::initializer_list<std::string_view> parts, GpuObject& out) {
  GpuObject shader(kind, device.ledger());
  std::vector<const GLchar*> texts;
  std::vector<GLint> lengths;
  for (const std::string_view part : parts) {
    texts.push_back(part.data());
    lengths.push_back(static_cast<GLint>(part.size()));
  }
  // Explicit lengths let the parts be views that do not end in a zero byte; GL joins them in order
  // as one source.
  glShaderSource(shader.name(), static_cast<GLsizei>(texts.size()), texts.data(), lengths.data());
  glCompileShader(shader.name());
  GLint compiled = GL_FALSE;
  glGetShaderiv(shader.name(), GL_COMPILE_STATUS, &compiled);
  std::string log = ShaderLog(shader.name());
  // Asked after the real compile, so a forced failure takes the same way out as a genuine one.
  if (device.TakeCompileFault()) {
    compiled = GL_FALSE;
    log = "the device was told to fail this compilation\n";
  }
  if (compiled != GL_TRUE) {
    const std::string version(VersionOf(kGlslVersionLine));
    std::fprintf(stderr, "%.*s: the %s shader does not compile as GLSL %s (context GLSL %s):\n%s",
                 static_cast<int>(label.size()), label.data(), StageName(kind), version.c_str(),
                 ContextGlslVersion(), log.c_str());
    return E_FAIL;
  }
  out = std::move(shader);
  return S_OK;
}

HRESULT LinkProgram(Device& device, std::string_view label, const GpuObject& vertexShader,
                    const GpuObject& fragmentShader, GpuObject& out) {
  GpuObject program(GpuObjectKind::Program, device.ledger());
  glAttachShader(program.name(), vertexShader.name());
  glAttachShader(program.name(), fragmentShader.name());
  // Attribute locations take effect at the next link, so they must be bound before glLinkProgram.
  for (const VertexSemantic& semantic : kVertexSemantics) {
    glBindAttribLocation(program.name(), semantic.location, semantic.name);
  }
  glLinkProgram(program.name());
  // Detached whether or not the link worked: GL keeps a deleted shader alive while it is attached
  // to a program.
  glDetachShader(program.name(), vertexShader.name());
  glDetachShader(program.name(), fragmentShader.name());
  GLint linked = GL_FALSE;
  glGetProgramiv(program.name(), GL_LINK_STATUS, &linked);
  if (linked != GL_TRUE) {
    std::fprintf(stderr, "%.*s: the program does not link (context GLSL %s):\n%s",
                 static_cast<int>(label.size()), label.data(), ContextGlslVersion(),
                 ProgramLog(program.name()).c_str());
    return E_FAIL;
  }
  out = std::move(program);
  return S_OK;
}
