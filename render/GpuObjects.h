#pragma once
// OpenGL object names with an owner. Every object made through the device layer is entered in its
// device's ledger, so a test can see that teardown deleted all of them. Once the context is gone
// its objects went with it: deleting one then calls nothing, and the ledger still counts the
// objects that were live when the context went.
#include <cstdint>
#include <memory>

class GpuObjectLedger {
 public:
  int LiveObjects() const { return liveObjects_; }
  bool ContextAlive() const { return contextAlive_; }

  void ObjectCreated() { ++liveObjects_; }
  void ObjectDeleted() { --liveObjects_; }
  // The context and every object in it are gone.
  void ContextDestroyed();

 private:
  int liveObjects_ = 0;
  bool contextAlive_ = true;
};

enum class GpuObjectKind {
  Buffer,
  VertexArray,
  Texture,
  Sampler,
  Renderbuffer,
  Framebuffer,
  VertexShader,
  FragmentShader,
  Program,
};

// One object name; deleted with its owner, while its context lives.
class GpuObject {
 public:
  GpuObject() = default;
  // Creates the object in the current context.
  GpuObject(GpuObjectKind kind, std::shared_ptr<GpuObjectLedger> ledger);
  ~GpuObject();
  GpuObject(GpuObject&& other) noexcept;
  GpuObject& operator=(GpuObject&& other) noexcept;
  GpuObject(const GpuObject&) = delete;
  GpuObject& operator=(const GpuObject&) = delete;

  std::uint32_t name() const { return name_; }
  bool IsEmpty() const { return name_ == 0; }
  const GpuObjectLedger* ledger() const { return ledger_.get(); }

 private:
  void Delete();

  GpuObjectKind kind_ = GpuObjectKind::Buffer;
  std::uint32_t name_ = 0;
  std::shared_ptr<GpuObjectLedger> ledger_;
};
