#pragma once
// The device the program draws with, over an OpenGL 3.3 core context: clears, scenes,
// presentation into the window, the render states the program sets, the cooperative-level test
// and reset to a new back-buffer size.
//
// The back buffer is a framebuffer of our own at exactly the present parameters' size, colour
// RGBA8 and, with an automatic depth buffer, 16-bit depth; Present stretches it onto the window,
// as a windowed swap chain does. The context lives for the device's whole life: a reset changes
// the back-buffer size and puts the render states back to their defaults, nothing else.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Status.h"
#include "render/DeviceTypes.h"
#include "render/GpuObjects.h"

class Window;

// Faults a test injects through the device layer. Nothing else sets them.
struct DeviceFaults {
  // Reported by TestCooperativeLevel instead of the context's own answer when not D3D_OK. A
  // successful Reset clears D3DERR_DEVICENOTRESET: the device is back.
  HRESULT cooperativeLevel = D3D_OK;
  bool failBeginScene = false;   // every BeginScene fails while set
  bool failNextReset = false;    // the next Reset fails, changing nothing
  bool failNextCompile = false;  // the next shader compilation fails
  // The n-th GPU allocation from now (an upload, or the back buffer's storage; 1 the next one)
  // runs out of memory; 0 for none.
  int failAllocation = 0;
  // The window reports a client area of 0 x 0, as while minimised.
  bool minimisedWindow = false;
};

// How the device works, where the picture is the same either way; benchmarks compare them.
struct DeviceOptions {
  // Flush hands what was drawn so far to the driver; off, Flush does nothing.
  bool flushBetweenDraws = true;
};

class Device {
 public:
  // A device presenting into window, with its back buffer as parameters say; writes back the
  // back-buffer format and count it chose. D3DERR_INVALIDCALL for parameters it does not offer
  // (full screen, multisampling, a depth format other than 16 bits, no window),
  // D3DERR_NOTAVAILABLE when no OpenGL 3.3 core context can be made, D3DERR_OUTOFVIDEOMEMORY
  // when the driver cannot hold the back buffer.
  static HRESULT Create(Window* window, PresentParameters& parameters,
                        std::unique_ptr<Device>& out);
  ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  // Clears the whole back buffer: D3DCLEAR_TARGET to color (0xAARRGGBB), D3DCLEAR_ZBUFFER to z.
  HRESULT Clear(std::uint32_t flags, std::uint32_t color, float z, std::uint32_t stencil);
  HRESULT BeginScene();
  HRESULT EndScene();
  // Shows the back buffer in the window. Its content stays as it was.
  HRESULT Present();
  // Lets the driver start on what it was given so far while the caller prepares the next draws:
  // a software rasteriser then fills one model's pixels while the next model's vertices are
  // shaded. Changes no pixel.
  void Flush();
  // How many times Present ran.
  std::uint64_t PresentCount() const { return presentCount_; }

  // D3DERR_INVALIDCALL for a state or value the device does not keep.
  HRESULT SetRenderState(std::uint32_t state, std::uint32_t value);
  HRESULT GetRenderState(std::uint32_t state, std::uint32_t& value) const;
  const RenderStates& CurrentRenderStates() const { return states_; }
  void RestoreRenderStates(const RenderStates& states);

  // D3D_OK while the device can draw. A context that reports a reset has lost every object,
  // which this device cannot bring back: that is D3DERR_DRIVERINTERNALERROR from then on. After
  // a reset that could not allocate the back buffer, D3DERR_DEVICENOTRESET until one can.
  HRESULT TestCooperativeLevel();
  // New back-buffer size from parameters; render states back to their defaults.
  // D3DERR_OUTOFVIDEOMEMORY when the driver cannot hold the new back buffer.
  HRESULT Reset(PresentParameters& parameters);
  // How many times Reset succeeded.
  std::uint64_t ResetCount() const { return resetCount_; }

  std::uint32_t BackBufferWidth() const { return backBufferWidth_; }
  std::uint32_t BackBufferHeight() const { return backBufferHeight_; }
  // Rows top to bottom, four bytes a pixel: R, G, B, A.
  void ReadBackBuffer(std::vector<std::uint8_t>& rgba) const;
  int DepthBits() const;

  Window* window() const { return window_; }
  // The ledger every GPU object of this device is entered in.
  const std::shared_ptr<GpuObjectLedger>& ledger() const { return context_.ledger; }
  DeviceFaults& faults() { return faults_; }
  DeviceOptions& options() { return options_; }
  // Faults the next device starts with, for tests of what happens while one is being made.
  static DeviceFaults& FaultsOfNextDevice();
  // True once for each injected compile failure.
  bool TakeCompileFault();
  // True once for each injected allocation failure.
  bool TakeAllocationFault();
  // Makes this device's context the current one (devices of one thread share nothing).
  void MakeCurrent() const;

 private:
  // Owns the context; declared first, so the objects in it are deleted before it goes.
  struct Context {
    void* sdlWindow = nullptr;
    void* glContext = nullptr;
    std::shared_ptr<GpuObjectLedger> ledger = std::make_shared<GpuObjectLedger>();
    Context() = default;
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
    ~Context();
  };

  Device() = default;
  void CreateBackBuffer();
  // D3DERR_OUTOFVIDEOMEMORY when the driver cannot hold the storage.
  HRESULT SizeBackBuffer(std::uint32_t width, std::uint32_t height);
  void ApplyRenderStates();
  bool ContextReportsReset() const;

  Context context_;
  Window* window_ = nullptr;
  bool hasDepthBuffer_ = false;
  GpuObject framebuffer_;
  GpuObject colorBuffer_;
  GpuObject depthBuffer_;
  std::uint32_t backBufferWidth_ = 0;
  std::uint32_t backBufferHeight_ = 0;
  RenderStates states_;
  bool inScene_ = false;
  std::uint64_t presentCount_ = 0;
  std::uint64_t resetCount_ = 0;
  bool contextWasReset_ = false;
  bool backBufferMissing_ = false;  // a reset could not allocate it: the next check asks again
  DeviceFaults faults_;
  DeviceOptions options_;
};
