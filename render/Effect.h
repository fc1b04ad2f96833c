#pragma once
// An effect: techniques of passes compiled from an effect source (see EffectSource.h), and
// parameters found by name in what was compiled: every uniform the linked programs use, with
// arrays under their plain name. Parameters are set on the effect and brought into effect by
// BeginPass, which binds the pass's program and hands it every parameter it uses.
//
// Matrices are row-major and used with row vectors, and go up transposed so that the shaders
// read them as stored: p x M is vec4(p, 1) * M. A pass's alpha test reaches its fragment shader
// as the uniform AlphaTestReference: the 8-bit alpha must be greater than it, and -1 when the
// pass has no alpha test.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Math.h"
#include "platform/Status.h"
#include "render/DeviceTypes.h"
#include "render/GpuObjects.h"

class Device;
class Texture;

constexpr std::uint32_t D3DXFX_DONOTSAVESTATE = 0x1;
constexpr std::uint32_t D3DXFX_NOT_CLONEABLE = 0x800;

struct Vector4 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 0.0f;
};

// None until found by name.
struct TechniqueHandle {
  int index = -1;
  bool IsNone() const { return index < 0; }
};
struct ParameterHandle {
  int index = -1;
  bool IsNone() const { return index < 0; }
};

class Effect {
 public:
  // Compiles source: D3DXERR_INVALIDDATA when its sections are malformed, E_FAIL when a shader
  // does not compile or a pass does not link (the reason goes to standard error, headed by
  // label), D3DERR_INVALIDCALL for flags other than D3DXFX_NOT_CLONEABLE.
  static HRESULT Create(Device& device, std::string_view label, std::string_view source,
                        std::uint32_t flags, std::unique_ptr<Effect>& out);
  ~Effect();
  Effect(const Effect&) = delete;
  Effect& operator=(const Effect&) = delete;

  TechniqueHandle GetTechniqueByName(std::string_view name) const;
  // Top-level parameters only: the effects here have no structures.
  ParameterHandle GetParameterByName(std::string_view name) const;

  // Setters answer D3DERR_INVALIDCALL for no handle, a parameter of another type, or more
  // elements than the parameter has.
  HRESULT SetTechnique(TechniqueHandle technique);
  HRESULT SetMatrix(ParameterHandle parameter, const Matrix4& matrix);
  HRESULT SetMatrixArray(ParameterHandle parameter, const Matrix4* matrices, std::uint32_t count);
  HRESULT SetVector(ParameterHandle parameter, const Vector4& vector);
  HRESULT SetTexture(ParameterHandle parameter, Texture* texture);

  // Starts the current technique; passCount, when given, receives its number of passes. Unless
  // flags hold D3DXFX_DONOTSAVESTATE the device's render states are saved here and restored by End.
  HRESULT Begin(std::uint32_t* passCount, std::uint32_t flags);
  HRESULT BeginPass(std::uint32_t pass);
  HRESULT EndPass();
  HRESULT End();

  // The programs live in the context, which a reset keeps: nothing to drop or restore.
  HRESULT OnLostDevice() { return S_OK; }
  HRESULT OnResetDevice() { return S_OK; }

 private:
  enum class ParameterType { Matrix, Vector, Texture };
  struct Parameter {
    std::string name;
    ParameterType type = ParameterType::Matrix;
    std::uint32_t elementCount = 0;
    std::vector<float> values;  // 16 a matrix, 4 a vector
    Texture* texture = nullptr;
    std::uint32_t textureUnit = 0;
  };
  struct Binding {
    int parameter = 0;
    int location = -1;
    std::uint32_t elementCount = 0;  // as the program declares it
  };
  struct Pass {
    std::string name;
    GpuObject program;
    std::vector<Binding> bindings;
    int alphaTestReferenceLocation = -1;
    int alphaTestReference = -1;
  };
  struct Technique {
    std::string name;
    std::vector<Pass> passes;
  };
  class Builder;

  explicit Effect(Device& device) : device_(device) {}
  Parameter* Writable(ParameterHandle handle, ParameterType type, std::uint32_t count);
  void UploadParameters(const Pass& pass);

  Device& device_;
  std::vector<Technique> techniques_;
  std::vector<Parameter> parameters_;
  int currentTechnique_ = -1;
  bool begun_ = false;
  bool inPass_ = false;
  bool restoreStates_ = false;
  RenderStates savedStates_;
};

// The effect whose source is the executable's resource of that name; D3DXERR_INVALIDDATA when
// there is no such resource.
HRESULT CreateEffectFromResource(Device& device, std::string_view resourceName,
                                 std::uint32_t flags, std::unique_ptr<Effect>& out);
