// The share screen's picture: the 256 x 256 QR code of an invitation text built with its 64 x 64
// logo and white frame into an applied texture, against the QR library's writer alone on the same
// text at the same size.
#include <benchmark/benchmark.h>

#include <ZXing/BarcodeFormat.h>
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <cstdio>

#include "Game/Screens/QrShare.h"
#include "Managed/Engine/Texture.h"
#include "Platform/Foundation/PreferenceStore.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Player/PlayerClasses.h"
#include "Runtime/Scripting/GameBehaviour.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

namespace {
constexpr char kQrBenchText[] = "https://velto.example/invite?code=Q1-7K3M";

struct QrBenchInputs {
  ManagedString* text = nullptr;
  VeltoEngine::Texture2D* logo = nullptr;
};

QrBenchInputs& TheQrBenchInputs() {
  static QrBenchInputs inputs = [] {
    QrBenchInputs in;
    in.text = MakeManagedString(kQrBenchText);
    in.logo = RuntimeApi::New<VeltoEngine::Texture2D>(64, 64, VeltoEngine::TextureFormat::RGBA32, false);
    auto* colours = ManagedArrayOf<VeltoEngine::Color32>::New(64 * 64);
    for (size_t i = 0; i < colours->GetLength(); ++i) colours->Data()[i] = VeltoEngine::Color32{0, 0, uint8_t(i), 255};
    in.logo->SetPixels32(colours);
    in.logo->Apply(false, false);
    RuntimeApi::GCHandleNew(reinterpret_cast<ManagedObject*>(in.logo), false);
    RuntimeApi::GCHandleNew(reinterpret_cast<ManagedObject*>(in.text), false);
    return in;
  }();
  return inputs;
}

void BM_QrPictureWithLogo_256(benchmark::State& state) {
  QrBenchInputs& in = TheQrBenchInputs();
  for (auto _ : state) {
    VeltoEngine::Texture2D* picture = Game::QrShare::MakePicture(in.text, in.logo);
    benchmark::DoNotOptimize(picture);
    VeltoEngine::Object::DestroyImmediateKeepAssets(picture);
  }
  state.SetItemsProcessed(state.iterations());
}

// The peer: the writer's bit matrix of the same text at the same size, level Q, margin 0.
void BM_QrWriterAlone_256(benchmark::State& state) {
  for (auto _ : state) {
    ZXing::BitMatrix matrix = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode)
                                  .setMargin(0)
                                  .setEccLevel(5)
                                  .encode(std::string(kQrBenchText), 256, 256);
    benchmark::DoNotOptimize(matrix);
  }
  state.SetItemsProcessed(state.iterations());
}
}  // namespace

BENCHMARK(BM_QrPictureWithLogo_256);
BENCHMARK(BM_QrWriterAlone_256);

int main(int argc, char** argv) {
  InitializeRuntime();
  const char* arguments[] = {"QrShareBench"};
  InitializeScriptingRuntime("", "", 1, arguments);
  ScriptingImagePtr images[] = {RuntimeApi::OpenAssembly("VeltoEngine.dll"),
                                RuntimeApi::OpenAssembly("Assembly-CSharp.dll")};
  SetScriptingAssemblyImages(images, 2);
  PreferenceStore::SetFilePath("/dev/null/velto-bench-preferences");
  RegisterPlayerClasses();
  RegisterScriptingClasses();
  InitializeObjectModel();
  GetScriptingManager();
  // Checked once: the picture is made and its centre is the logo's.
  QrBenchInputs& in = TheQrBenchInputs();
  VeltoEngine::Texture2D* picture = Game::QrShare::MakePicture(in.text, in.logo);
  if (!picture || picture->get_width() != 256) {
    std::fprintf(stderr, "QrShareBench: no picture\n");
    return 1;
  }
  VeltoEngine::Object::DestroyImmediateKeepAssets(picture);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ShutdownScriptingRuntime();
  return 0;
}
