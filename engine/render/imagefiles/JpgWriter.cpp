// JPG through libjpeg-turbo: baseline, quality 90, the library's 4:2:0 chroma. The rows go in as
// they are (JCS_EXT_BGRX: B, G, R and an ignored fourth byte), through a destination that hands
// each full buffer to the output. Errors of the library come back by longjmp to the one frame
// below, which holds nothing with a destructor.
// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t declared before it
#include <jpeglib.h>
// clang-format on

#include <csetjmp>
#include <memory>
#include <new>

#include "engine/render/imagefiles/ImageWriters.h"

namespace qv {

namespace {

constexpr int kQuality = 90;
constexpr uint32_t kMaxSide = JPEG_MAX_DIMENSION;  // 65500
constexpr size_t kBufferBytes = 64 * 1024;

struct JpegWrite {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  jpeg_destination_mgr destination;
  std::jmp_buf jump;
  CFileStreamAdapter* out = nullptr;
  JOCTET buffer[kBufferBytes];
};

JpegWrite* Of(j_compress_ptr info) { return reinterpret_cast<JpegWrite*>(info->client_data); }

void OnError(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegWrite*>(info->client_data)->jump, 1); }
void OnMessage(j_common_ptr /*info*/) {}

void StartDestination(j_compress_ptr info) {
  JpegWrite* w = Of(info);
  w->destination.next_output_byte = w->buffer;
  w->destination.free_in_buffer = kBufferBytes;
}

boolean EmptyBuffer(j_compress_ptr info) {
  JpegWrite* w = Of(info);
  // The library asks for the whole buffer to go, whatever free_in_buffer says.
  if (!w->out->WriteBytesChecked(w->buffer, kBufferBytes)) std::longjmp(w->jump, 1);
  StartDestination(info);
  return TRUE;
}

void FinishDestination(j_compress_ptr info) {
  JpegWrite* w = Of(info);
  const size_t used = kBufferBytes - w->destination.free_in_buffer;
  if (!w->out->WriteBytesChecked(w->buffer, used)) std::longjmp(w->jump, 1);
}

bool Encode(JpegWrite& w, const BgraPixels& pixels) {
  jpeg_compress_struct& info = w.info;
  if (setjmp(w.jump) != 0) return false;
  jpeg_create_compress(&info);
  info.client_data = &w;
  w.destination.init_destination = StartDestination;
  w.destination.empty_output_buffer = EmptyBuffer;
  w.destination.term_destination = FinishDestination;
  info.dest = &w.destination;
  info.image_width = pixels.width;
  info.image_height = pixels.height;
  info.input_components = 4;
  info.in_color_space = JCS_EXT_BGRX;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, kQuality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(pixels.Row(info.next_scanline));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  return true;
}

}  // namespace

bool WriteJpg(CFileStreamAdapter& out, const BgraPixels& pixels) {
  if (pixels.width > kMaxSide || pixels.height > kMaxSide) return false;
  std::unique_ptr<JpegWrite> w(new (std::nothrow)
                                   JpegWrite());  // zeroed: destroy looks at the library's fields
  if (w == nullptr) return false;
  w->out = &out;
  w->info.err = jpeg_std_error(&w->errors);
  w->errors.error_exit = OnError;
  w->errors.output_message = OnMessage;
  w->info.client_data = w.get();
  const bool written = Encode(*w, pixels);
  jpeg_destroy_compress(&w->info);
  return written && !out.Failed();
}

}  // namespace qv
