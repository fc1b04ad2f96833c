/*
 * Gives Direct3D-style calls an OpenGL 3.3 core implementation on an SDL window. Create checks the
 * parameters, makes the context, builds an off-screen framebuffer and applies the default render
 * states; drawing then goes into that framebuffer until Present copies it to the window and swaps.
 * The render states live in states_, which is the source for everything ApplyRenderStates sends to
 * OpenGL, so code that changes such state directly has to put it back, as Clear does with the
 * depth mask. TestCooperativeLevel tells the caller when to call Reset, which sizes the same
 * framebuffer again inside the same context.
 */
#include "render/Device.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/Window.h"

namespace {

// Create and Reset both pass through this check before they touch anything, so refused parameters
// leave the device as it was. Zero is accepted for the format and for the back-buffer count, and
// WriteBackChoices fills those in later.
bool ParametersOffered(const PresentParameters& parameters) {
  const bool format = parameters.BackBufferFormat == D3DFMT_UNKNOWN ||
                      parameters.BackBufferFormat == D3DFMT_A8R8G8B8;
  // The depth format counts only when an automatic depth buffer is asked for; otherwise its value
  // is ignored.
  const bool depth =
      parameters.EnableAutoDepthStencil == 0 || parameters.AutoDepthStencilFormat == D3DFMT_D16;
  const bool interval = parameters.PresentationInterval == D3DPRESENT_INTERVAL_DEFAULT ||
                        parameters.PresentationInterval == D3DPRESENT_INTERVAL_ONE ||
                        parameters.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE;
  return parameters.Windowed != 0 && format && depth && interval &&
         parameters.BackBufferCount <= 1 &&
         parameters.MultiSampleType == D3DMULTISAMPLE_NONE && parameters.MultiSampleQuality == 0;
}

// The platform writes back what it chose for the fields left open.
void WriteBackChoices(PresentParameters& parameters) {
  // Both values are fixed: a count of 0 or 1 comes back as 1, and an unknown format comes back as
  // the one format ParametersOffered accepts by name.
  parameters.BackBufferFormat = D3DFMT_A8R8G8B8;
  parameters.BackBufferCount = 1;
}

// Vertical sync where the driver offers it; a refusal is no failure.
void ApplyPresentationInterval(const PresentParameters& parameters) {
  // The default interval and interval one both wait for one vertical blank; only the immediate
  // interval gives 0.
  const int interval = parameters.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1;
  SDL_GL_SetSwapInterval(interval);
}

// Both lists run never, less, equal, less-or-equal, greater, not-equal, greater-or-equal, always,
// so an offset is enough: D3DCMP_LESSEQUAL is 4, 4 - 1 = 3, and GL_NEVER + 3 is GL_LEQUAL. A value
// outside 1 to 8 would give a meaningless enum, which is why SetRenderState checks the range
// first.
GLenum CompareFunction(std::uint32_t value) {
  return static_cast<GLenum>(GL_NEVER + (value - D3DCMP_NEVER));
}

GLenum BlendFactor(std::uint32_t value) {
  switch (value) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_ONE: return GL_ONE;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    // This stands for D3DBLEND_INVSRCALPHA, the one value left of those IsBlendFactor admits.
    default: return GL_ONE_MINUS_SRC_ALPHA;
  }
}

GLenum PolygonMode(std::uint32_t value) {
  switch (value) {
    case D3DFILL_POINT: return GL_POINT;
    case D3DFILL_WIREFRAME: return GL_LINE;
    default: return GL_FILL;
  }
}

// This list and the switch in BlendFactor must agree: a factor admitted here without a case there
// would silently blend as one minus source alpha.
bool IsBlendFactor(std::uint32_t value) {
  return value == D3DBLEND_ZERO || value == D3DBLEND_ONE || value == D3DBLEND_SRCALPHA ||
         value == D3DBLEND_INVSRCALPHA;
}

}  // namespace

// Runs after the framebuffer and renderbuffers are gone, because members are destroyed in reverse
// order of declaration. The context is released from the thread before it is deleted, and the
// ledger is told last. A device whose context was never made has nothing to undo.
Device::Context::~Context() {
  if (glContext == nullptr) return;
  SDL_GL_MakeCurrent(static_cast<SDL_Window*>(sdlWindow), nullptr);
  SDL_GL_DeleteContext(glContext);
  ledger->ContextDestroyed();
}

// On failure out and parameters keep their values, since both are written only after the last step
// that can fail; the half-built device is destroyed on return.
HRESULT Device::Create(Window* window, PresentParameters& parameters,
                       std::unique_ptr<Device>& out) {
  if (window == nullptr || window->sdl() == nullptr || !ParametersOffered(parameters)) {
    return D3DERR_INVALIDCALL;
  }
  std::unique_ptr<Device> device(new Device());
  // Takes the faults prepared for this device and leaves defaults behind, so they hit one device
  // only. It comes before the back buffer is sized, so that an injected allocation failure can
  // strike there.
  device->faults_ = std::exchange(FaultsOfNextDevice(), DeviceFaults{});
  device->window_ = window;
  device->context_.sdlWindow = window->sdl();

  // SDL reads these attributes when it creates a context, so they have to be set before
  // SDL_GL_CreateContext.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  // SDL also makes the new context current, which the version query and the OpenGL calls below
  // depend on.
  device->context_.glContext = SDL_GL_CreateContext(window->sdl());
  if (device->context_.glContext == nullptr) {
    std::fprintf(stderr, "OpenGL context: %s\n", SDL_GetError());
    return D3DERR_NOTAVAILABLE;
  }
  // The version is encoded as ten times the major number plus the minor, so 3.3 reads as 33.
  if (epoxy_gl_version() < 33) {
    std::fprintf(stderr, "OpenGL 3.3 is needed, the context offers %s\n",
                 reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    return D3DERR_NOTAVAILABLE;
  }
  ApplyPresentationInterval(parameters);
  // Depth from 0 to 1 as the camera's projection expects; without clip control the near half of
  // the depth range would still be drawn.
  if (epoxy_gl_version() >= 45 || epoxy_has_gl_extension("GL_ARB_clip_control")) {
    glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
  }
  // Dithering is on by default in OpenGL and could alter the colours written.
  glDisable(GL_DITHER);

  // Has to be set before CreateBackBuffer, which reads it to decide whether a depth renderbuffer
  // is made. It stays fixed from here on, and Reset refuses parameters that disagree with it.
  device->hasDepthBuffer_ = parameters.EnableAutoDepthStencil != 0;
  device->CreateBackBuffer();
  const HRESULT storage =
      device->SizeBackBuffer(parameters.BackBufferWidth, parameters.BackBufferHeight);
  if (Failed(storage)) return storage;
  device->states_ = RenderStates{};
  device->ApplyRenderStates();
  WriteBackChoices(parameters);
  out = std::move(device);
  return D3D_OK;
}

Device::~Device() {
  // The objects below are deleted in this context before it goes.
  MakeCurrent();
}

void Device::MakeCurrent() const {
  SDL_GL_MakeCurrent(static_cast<SDL_Window*>(context_.sdlWindow), context_.glContext);
}

// Makes the objects without any storage. SizeBackBuffer gives them storage and attaches them, and
// a reset reuses the same objects.
void Device::CreateBackBuffer() {
  framebuffer_ = GpuObject(GpuObjectKind::Framebuffer, ledger());
  colorBuffer_ = GpuObject(GpuObjectKind::Renderbuffer, ledger());
  if (hasDepthBuffer_) depthBuffer_ = GpuObject(GpuObjectKind::Renderbuffer, ledger());
}

HRESULT Device::SizeBackBuffer(std::uint32_t width, std::uint32_t height) {
  // Empties errors left by earlier calls, so that the loop at the end sees only those raised by
  // this sizing.
  while (glGetError() != GL_NO_ERROR) {
  }
  backBufferWidth_ = width;
  backBufferHeight_ = height;
  // A minimised window's back buffer has no pixels; the storage keeps one so that the framebuffer
  // stays complete, and the empty viewport draws nothing into it.
  const auto storageWidth = static_cast<GLsizei>(std::max<std::uint32_t>(width, 1));
  const auto storageHeight = static_cast<GLsizei>(std::max<std::uint32_t>(height, 1));
  // The framebuffer stays bound on return, so later draws and clears land in the back buffer.
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_.name());
  glBindRenderbuffer(GL_RENDERBUFFER, colorBuffer_.name());
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, storageWidth, storageHeight);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                            colorBuffer_.name());
  if (hasDepthBuffer_) {
    glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer_.name());
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, storageWidth, storageHeight);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                              depthBuffer_.name());
  }
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
  // The fault is taken once per sizing, so colour and depth storage together count as one
  // allocation.
  bool outOfMemory = TakeAllocationFault();
  for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError()) {
    outOfMemory = true;  // storage of any other size than asked is no back buffer either
  }
  return outOfMemory ? D3DERR_OUTOFVIDEOMEMORY : D3D_OK;
}

HRESULT Device::Clear(std::uint32_t flags, std::uint32_t color, float z, std::uint32_t) {
  const std::uint32_t known = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER;
  // Unknown flag bits are refused, and so is a depth clear on a device without a depth buffer; in
  // both cases nothing is cleared.
  if ((flags & ~known) != 0 || ((flags & D3DCLEAR_ZBUFFER) != 0 && !hasDepthBuffer_)) {
    return D3DERR_INVALIDCALL;
  }
  GLbitfield mask = 0;
  if ((flags & D3DCLEAR_TARGET) != 0) {
    // Cuts one byte out of 0xAARRGGBB and scales it to 0..1: for 0xFF336699 the red channel is
    // (color >> 16) & 0xFF = 0x33 = 51, and 51 / 255 = 0.2.
    const auto channel = [color](int shift) {
      return static_cast<float>((color >> shift) & 0xFFu) / 255.0f;
    };
    glClearColor(channel(16), channel(8), channel(0), channel(24));
    mask |= GL_COLOR_BUFFER_BIT;
  }
  if ((flags & D3DCLEAR_ZBUFFER) != 0) {
    glClearDepth(static_cast<double>(z));
    // Clearing is not subject to the depth-write state.
    glDepthMask(GL_TRUE);
    mask |= GL_DEPTH_BUFFER_BIT;
  }
  glClear(mask);
  // Puts the mask back to the stored state, or depth writes would stay on after a depth clear.
  glDepthMask(states_.zWriteEnable != 0 ? GL_TRUE : GL_FALSE);
  return D3D_OK;
}

HRESULT Device::BeginScene() {
  // Scenes do not nest: a second BeginScene fails until EndScene or a successful Reset closes the
  // first.
  if (faults_.failBeginScene || inScene_) return D3DERR_INVALIDCALL;
  inScene_ = true;
  return D3D_OK;
}

HRESULT Device::EndScene() {
  if (!inScene_) return D3DERR_INVALIDCALL;
  inScene_ = false;
  return D3D_OK;
}

HRESULT Device::Present() {
  int drawableWidth = 0;
  int drawableHeight = 0;
  // The drawable size is in pixels and can differ from the back-buffer size, in which case the
  // blit below scales the picture.
  SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(context_.sdlWindow), &drawableWidth,
                         &drawableHeight);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_.name());
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  // An empty back buffer has only its one placeholder pixel of storage, so nothing is copied; the
  // swap and the count still happen.
  if (backBufferWidth_ > 0 && backBufferHeight_ > 0) {
    glBlitFramebuffer(0, 0, static_cast<GLint>(backBufferWidth_),
                      static_cast<GLint>(backBufferHeight_), 0, 0, drawableWidth, drawableHeight,
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
  }
  SDL_GL_SwapWindow(static_cast<SDL_Window*>(context_.sdlWindow));
  // Binds the back buffer for both reading and drawing again, or the next draws would go straight
  // to the window.
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_.name());
  ++presentCount_;
  return D3D_OK;
}

void Device::Flush() {
  if (options_.flushBetweenDraws) glFlush();
}

// Each value is checked before it is stored, so a refused call changes neither states_ nor OpenGL.
// The two on/off states without a check are reduced to 0 or 1: setting D3DRS_ZWRITEENABLE to 5
// reads back as 1.
HRESULT Device::SetRenderState(std::uint32_t state, std::uint32_t value) {
  switch (state) {
    case D3DRS_ZENABLE:
      if (value != D3DZB_FALSE && value != D3DZB_TRUE) return D3DERR_INVALIDCALL;
      states_.zEnable = value;
      break;
    case D3DRS_ZWRITEENABLE:
      states_.zWriteEnable = value != 0 ? 1 : 0;
      break;
    case D3DRS_ZFUNC:
      if (value < D3DCMP_NEVER || value > D3DCMP_ALWAYS) return D3DERR_INVALIDCALL;
      states_.zFunc = value;
      break;
    case D3DRS_FILLMODE:
      if (value < D3DFILL_POINT || value > D3DFILL_SOLID) return D3DERR_INVALIDCALL;
      states_.fillMode = value;
      break;
    case D3DRS_CULLMODE:
      if (value < D3DCULL_NONE || value > D3DCULL_CCW) return D3DERR_INVALIDCALL;
      states_.cullMode = value;
      break;
    case D3DRS_ALPHABLENDENABLE:
      states_.alphaBlendEnable = value != 0 ? 1 : 0;
      break;
    case D3DRS_SRCBLEND:
      if (!IsBlendFactor(value)) return D3DERR_INVALIDCALL;
      states_.srcBlend = value;
      break;
    case D3DRS_DESTBLEND:
      if (!IsBlendFactor(value)) return D3DERR_INVALIDCALL;
      states_.destBlend = value;
      break;
    default:
      return D3DERR_INVALIDCALL;
  }
  ApplyRenderStates();
  return D3D_OK;
}

HRESULT Device::GetRenderState(std::uint32_t state, std::uint32_t& value) const {
  switch (state) {
    case D3DRS_ZENABLE: value = states_.zEnable; return D3D_OK;
    case D3DRS_ZWRITEENABLE: value = states_.zWriteEnable; return D3D_OK;
    case D3DRS_ZFUNC: value = states_.zFunc; return D3D_OK;
    case D3DRS_FILLMODE: value = states_.fillMode; return D3D_OK;
    case D3DRS_CULLMODE: value = states_.cullMode; return D3D_OK;
    case D3DRS_ALPHABLENDENABLE: value = states_.alphaBlendEnable; return D3D_OK;
    case D3DRS_SRCBLEND: value = states_.srcBlend; return D3D_OK;
    case D3DRS_DESTBLEND: value = states_.destBlend; return D3D_OK;
    default: return D3DERR_INVALIDCALL;
  }
}

// Takes the whole set without the checks of SetRenderState, so states should come from
// CurrentRenderStates or hold values that function would accept.
void Device::RestoreRenderStates(const RenderStates& states) {
  states_ = states;
  ApplyRenderStates();
}

// Sends every stored state, not just a changed one, so it also repairs these settings after code
// that altered them directly.
void Device::ApplyRenderStates() {
  if (states_.zEnable == D3DZB_TRUE) {
    glEnable(GL_DEPTH_TEST);
  } else {
    glDisable(GL_DEPTH_TEST);  // neither tests nor writes depth
  }
  glDepthMask(states_.zWriteEnable != 0 ? GL_TRUE : GL_FALSE);
  glDepthFunc(CompareFunction(states_.zFunc));
  glPolygonMode(GL_FRONT_AND_BACK, PolygonMode(states_.fillMode));
  // The window shows y up as OpenGL's window coordinates do, so windings seen on screen are
  // OpenGL's: dropping counter-clockwise triangles keeps clockwise ones as the front.
  if (states_.cullMode == D3DCULL_NONE) {
    glDisable(GL_CULL_FACE);
  } else {
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(states_.cullMode == D3DCULL_CCW ? GL_CW : GL_CCW);
  }
  if (states_.alphaBlendEnable != 0) {
    glEnable(GL_BLEND);
  } else {
    glDisable(GL_BLEND);
  }
  glBlendFunc(BlendFactor(states_.srcBlend), BlendFactor(states_.destBlend));
}

// The core and KHR forms share one function name while the ARB form has a suffix, hence two
// queries. With none of them offered, a reset cannot be detected and the answer is false.
bool Device::ContextReportsReset() const {
  if (epoxy_gl_version() >= 45 || epoxy_has_gl_extension("GL_KHR_robustness")) {
    return glGetGraphicsResetStatus() != GL_NO_ERROR;
  }
  if (epoxy_has_gl_extension("GL_ARB_robustness")) {
    return glGetGraphicsResetStatusARB() != GL_NO_ERROR;
  }
  return false;
}

HRESULT Device::TestCooperativeLevel() {
  if (faults_.cooperativeLevel != D3D_OK) return faults_.cooperativeLevel;
  // The answer is latched because OpenGL may report no error again once the reset has finished,
  // although the objects remain lost.
  if (!contextWasReset_ && ContextReportsReset()) contextWasReset_ = true;
  if (contextWasReset_) return D3DERR_DRIVERINTERNALERROR;
  return backBufferMissing_ ? D3DERR_DEVICENOTRESET : D3D_OK;
}

HRESULT Device::Reset(PresentParameters& parameters) {
  if (faults_.failNextReset) {
    faults_.failNextReset = false;
    return D3DERR_DEVICELOST;
  }
  // The second condition keeps the depth buffer's presence as it was at creation, since a reset
  // makes no new objects.
  if (!ParametersOffered(parameters) ||
      (parameters.EnableAutoDepthStencil != 0) != hasDepthBuffer_) {
    return D3DERR_INVALIDCALL;
  }
  MakeCurrent();
  // Without its storage the back buffer cannot be drawn into: the device needs another reset.
  backBufferMissing_ = Failed(SizeBackBuffer(parameters.BackBufferWidth, parameters.BackBufferHeight));
  if (backBufferMissing_) return D3DERR_OUTOFVIDEOMEMORY;
  ApplyPresentationInterval(parameters);
  states_ = RenderStates{};
  ApplyRenderStates();
  inScene_ = false;
  WriteBackChoices(parameters);
  // Any other injected level stays, so a test can keep the device failing across resets.
  if (faults_.cooperativeLevel == D3DERR_DEVICENOTRESET) faults_.cooperativeLevel = D3D_OK;
  ++resetCount_;
  return D3D_OK;
}

// Gives width * height * 4 bytes. OpenGL returns the bottom row first, so the rows are reversed
// while copying: with a height of 3, row 0 comes from row 2.
void Device::ReadBackBuffer(std::vector<std::uint8_t>& rgba) const {
  const std::size_t width = backBufferWidth_;
  const std::size_t height = backBufferHeight_;
  const std::size_t rowBytes = width * 4;
  std::vector<std::uint8_t> bottomUp(rowBytes * height);
  rgba.assign(rowBytes * height, 0);
  // Leaves before the indexing below, which needs at least one element.
  if (rgba.empty()) return;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_.name());
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_RGBA,
               GL_UNSIGNED_BYTE, bottomUp.data());
  for (std::size_t row = 0; row < height; ++row) {
    std::memcpy(&rgba[row * rowBytes], &bottomUp[(height - 1 - row) * rowBytes], rowBytes);
  }
}

// Asks the driver how many bits it really allocated; 0 means the device has no depth buffer.
int Device::DepthBits() const {
  if (!hasDepthBuffer_) return 0;
  GLint bits = 0;
  glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer_.name());
  glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_DEPTH_SIZE, &bits);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  return bits;
}

bool Device::TakeAllocationFault() {
  // Counts down to the failing allocation: with 2 set, the first call leaves 1 and returns false,
  // the second reaches 0 and returns true. At 0 the first test stops the count from going
  // negative.
  return faults_.failAllocation > 0 && --faults_.failAllocation == 0;
}

DeviceFaults& Device::FaultsOfNextDevice() {
  // One instance for the whole program, emptied by the next Create that gets past its parameter
  // check.
  static DeviceFaults faults;
  return faults;
}

bool Device::TakeCompileFault() {
  const bool fault = faults_.failNextCompile;
  faults_.failNextCompile = false;
  return fault;
}
