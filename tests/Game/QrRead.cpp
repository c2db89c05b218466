// Reads the QR code in a PNG (a captured frame) with the QR library's reader and prints its text,
// or nothing with exit status 1 when none reads. The player runs check the share screen's frames
// with it.
#include <png.h>

#include <ZXing/BarcodeFormat.h>
#include <ZXing/DecodeHints.h>
#include <ZXing/ImageView.h>
#include <ZXing/ReadBarcode.h>

#include <cstdio>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: velto_qr_read <png>\n");
    return 2;
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, argv[1])) {
    std::fprintf(stderr, "velto_qr_read: %s is no PNG\n", argv[1]);
    return 2;
  }
  image.format = PNG_FORMAT_GRAY;
  std::vector<unsigned char> grey(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, grey.data(), 0, nullptr)) {
    std::fprintf(stderr, "velto_qr_read: %s does not read\n", argv[1]);
    return 2;
  }
  ZXing::DecodeHints hints;
  hints.setFormats(ZXing::BarcodeFormat::QRCode);
  hints.setTryHarder(true);
  const ZXing::Result result = ZXing::ReadBarcode(
      ZXing::ImageView(grey.data(), int(image.width), int(image.height), ZXing::ImageFormat::Lum), hints);
  if (!result.isValid()) return 1;
  const auto& at = result.position();
  // The text, then the corners as found (top left, top right, bottom left): upright reads them so.
  std::printf("%s\n%d %d %d %d %d %d\n", result.text().c_str(), at.topLeft().x, at.topLeft().y, at.topRight().x,
              at.topRight().y, at.bottomLeft().x, at.bottomLeft().y);
  return 0;
}
