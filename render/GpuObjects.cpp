/*
 * Ties each OpenGL name to one owning GpuObject, which creates it on construction and deletes it
 * on destruction or when another object is moved in. The ledger shared with the device counts live
 * names and tells whether the context still exists, which decides if Delete may call GL at all.
 * Creation and deletion need that context to be current.
 */
#include "render/GpuObjects.h"

#include <epoxy/gl.h>

#include <utility>

// The header stores names as std::uint32_t, and this holds it to GL's own type.
static_assert(sizeof(GLuint) == sizeof(std::uint32_t));

namespace {

GLuint CreateName(GpuObjectKind kind) {
  GLuint name = 0;
  switch (kind) {
    case GpuObjectKind::Buffer: glGenBuffers(1, &name); break;
    case GpuObjectKind::VertexArray: glGenVertexArrays(1, &name); break;
    case GpuObjectKind::Texture: glGenTextures(1, &name); break;
    case GpuObjectKind::Sampler: glGenSamplers(1, &name); break;
    case GpuObjectKind::Renderbuffer: glGenRenderbuffers(1, &name); break;
    case GpuObjectKind::Framebuffer: glGenFramebuffers(1, &name); break;
    case GpuObjectKind::VertexShader: name = glCreateShader(GL_VERTEX_SHADER); break;
    case GpuObjectKind::FragmentShader: name = glCreateShader(GL_FRAGMENT_SHADER); break;
    case GpuObjectKind::Program: name = glCreateProgram(); break;
  }
  return name;
}

void DeleteName(GpuObjectKind kind, GLuint name) {
  switch (kind) {
    case GpuObjectKind::Buffer: glDeleteBuffers(1, &name); break;
    case GpuObjectKind::VertexArray: glDeleteVertexArrays(1, &name); break;
    case GpuObjectKind::Texture: glDeleteTextures(1, &name); break;
    case GpuObjectKind::Sampler: glDeleteSamplers(1, &name); break;
    case GpuObjectKind::Renderbuffer: glDeleteRenderbuffers(1, &name); break;
    case GpuObjectKind::Framebuffer: glDeleteFramebuffers(1, &name); break;
    case GpuObjectKind::VertexShader:
    case GpuObjectKind::FragmentShader: glDeleteShader(name); break;
    case GpuObjectKind::Program: glDeleteProgram(name); break;
  }
}

}  // namespace

void GpuObjectLedger::ContextDestroyed() { contextAlive_ = false; }

GpuObject::GpuObject(GpuObjectKind kind, std::shared_ptr<GpuObjectLedger> ledger)
    : kind_(kind), name_(CreateName(kind)), ledger_(std::move(ledger)) {
  // A name of 0 is not counted, matching Delete, which returns early for 0.
  if (name_ != 0) ledger_->ObjectCreated();
}

GpuObject::~GpuObject() { Delete(); }

GpuObject::GpuObject(GpuObject&& other) noexcept
    : kind_(other.kind_),
      name_(std::exchange(other.name_, 0)),
      ledger_(std::move(other.ledger_)) {}

GpuObject& GpuObject::operator=(GpuObject&& other) noexcept {
  if (this != &other) {
    // The object held so far must go before its name is overwritten, while kind_ and ledger_ still
    // describe it.
    Delete();
    kind_ = other.kind_;
    name_ = std::exchange(other.name_, 0);
    ledger_ = std::move(other.ledger_);
  }
  return *this;
}

void GpuObject::Delete() {
  if (name_ == 0) return;
  // With the context gone the count stays as it was, and only the name is dropped.
  if (ledger_->ContextAlive()) {
    DeleteName(kind_, name_);
    ledger_->ObjectDeleted();
  }
  name_ = 0;
}
