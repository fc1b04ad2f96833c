/*
 * Defines the two process-wide pointers and turns the configuration beside the executable into
 * four asset paths. ResolveAssetPaths finds the executable's folder, reads the four file names
 * with ReadProfileString, then joins each name to the product folder with BuildAssetPath. The
 * first failing status ends the work and goes back to the caller.
 */
#include "app/Application.h"

#include "platform/Ini.h"
#include "platform/Paths.h"
#include "render/GraphicsDevice.h"
#include "render/SkinMeshEffect.h"
#include "render/Texture.h"

Window* mainWindow = nullptr;
Application* theApplication = nullptr;

// Defined here, where the classes the header merely declares are complete: the unique_ptr members
// need that to destroy what they hold.
Application::Application() = default;
Application::~Application() = default;

namespace {

constexpr std::u16string_view kProductFolder = u"Sorvelin";
constexpr std::u16string_view kConfigurationFile = u"Sorvelin.ini";
constexpr std::u16string_view kModelSection = u"VELKOSTRANDI_FILE_NAME";
constexpr std::u16string_view kImageSection = u"IMAGE_FILE_NAME";

// "%s/Sorvelin/%s": the base already ends in a separator, so the joined path has two in a row
// there, which the file system reads as one.
HRESULT BuildAssetPath(std::u16string_view base, std::u16string_view value, TextBuffer& out) {
  const std::u16string_view separator(&kPathSeparator, 1);
  return FormatInto(out, {base, separator, kProductFolder, separator, value});
}

}  // namespace

HRESULT ResolveAssetPaths(AssetPaths& paths) {
  TextBuffer executable;
  HRESULT status = GetExecutablePath(executable);
  if (Failed(status)) return status;
  TextBuffer base;
  status = GetPathDirectory(View(executable), base);
  if (Failed(status)) return status;

  TextBuffer configurationPath;
  status = BuildAssetPath(View(base), kConfigurationFile, configurationPath);
  if (Failed(status)) return status;

  TextBuffer center, left, right, back;
  const struct {
    std::u16string_view section;
    std::u16string_view key;
    TextBuffer* value;
  } reads[] = {{kModelSection, u"CENTER", &center},
               {kModelSection, u"LEFT", &left},
               {kModelSection, u"RIGHT", &right},
               {kImageSection, u"BACK", &back}};
  // Reading finishes before the first path is built, so a failed read leaves the caller's paths
  // untouched.
  for (const auto& read : reads) {
    status = ReadProfileString(read.section, read.key, View(configurationPath), *read.value);
    if (Failed(status)) return status;
  }

  const struct {
    const TextBuffer* value;
    TextBuffer* path;
  } builds[] = {{&center, &paths.center}, {&left, &paths.left}, {&right, &paths.right},
                {&back, &paths.back}};
  for (const auto& build : builds) {
    // With base "/opt/" and value "a.vks" the path becomes "/opt//Sorvelin/a.vks"; an empty value
    // gives the folder alone, "/opt//Sorvelin/".
    status = BuildAssetPath(View(base), View(*build.value), *build.path);
    if (Failed(status)) return status;
  }
  return S_OK;
}
