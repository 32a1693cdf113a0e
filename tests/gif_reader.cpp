/*
 * Decodes a whole GIF into memory with giflib and replays its frames onto one canvas, so that a
 * test can compare them with a screen. read_gif keeps a copy of the canvas after each frame, with
 * that frame's delay, rectangle and palette source under the same index. scaled_colours brings a
 * screen into the same row-by-row layout of colours, and frame_showing looks for such a picture
 * among the copies.
 */
#include "gif_reader.h"

#include <gif_lib.h>

#include <cstring>

gif_movie read_gif(const std::string& path) {
  gif_movie m;
  int err = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &err);
  if (!gif) {
    m.error = GifErrorString(err);
    return m;
  }
  if (DGifSlurp(gif) != GIF_OK) {
    // The text is taken before the close, which frees gif.
    m.error = GifErrorString(gif->Error);
    DGifCloseFile(gif, &err);
    return m;
  }
  m.width = gif->SWidth;
  m.height = gif->SHeight;
  // giflib keeps the extensions before the first picture with that picture.
  const auto find_loop = [&](const ExtensionBlock* blocks, int n) {
    for (int i = 0; i < n; ++i)
      if (blocks[i].Function == APPLICATION_EXT_FUNC_CODE && blocks[i].ByteCount == 11 &&
          !std::memcmp(blocks[i].Bytes, "NETSCAPE2.0", 11))
        m.loops = true;
  };
  find_loop(gif->ExtensionBlocks, gif->ExtensionBlockCount);
  if (gif->ImageCount > 0) find_loop(gif->SavedImages[0].ExtensionBlocks, gif->SavedImages[0].ExtensionBlockCount);
  // One canvas serves all frames: a transparent pixel leaves what an earlier frame put there, or 0
  // where none has drawn.
  std::vector<uint32_t> canvas(static_cast<size_t>(m.width) * m.height, 0);
  for (int k = 0; k < gif->ImageCount; ++k) {
    const SavedImage& img = gif->SavedImages[k];
    GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    DGifSavedExtensionToGCB(gif, k, &gcb);
    const ColorMapObject* map = img.ImageDesc.ColorMap ? img.ImageDesc.ColorMap : gif->SColorMap;
    const GifImageDesc& d = img.ImageDesc;
    bool draws = false;
    for (int y = 0; y < d.Height; ++y)
      for (int x = 0; x < d.Width; ++x) {
        const int index = img.RasterBits[static_cast<size_t>(y) * d.Width + x];
        if (index == gcb.TransparentColor) continue;
        draws = true;
        const GifColorType c = map->Colors[index];
        // Red 0x12, green 0x34 and blue 0x56 give 0x123456.
        canvas[static_cast<size_t>(d.Top + y) * m.width + d.Left + x] =
            static_cast<uint32_t>(c.Red) << 16 | static_cast<uint32_t>(c.Green) << 8 | c.Blue;
      }
    m.shown.push_back(canvas);
    m.delays.push_back(gcb.DelayTime);
    m.draws.push_back(draws);
    m.own_palette.push_back(img.ImageDesc.ColorMap != nullptr);
    m.left.push_back(d.Left);
    m.top.push_back(d.Top);
    m.w.push_back(d.Width);
    m.h.push_back(d.Height);
  }
  m.ok = true;
  DGifCloseFile(gif, &err);
  return m;
}

// Integer division picks the source pixel: from 320 to 640 wide, x = 5 reads column 5 * 320 / 640
// = 2.
std::vector<uint32_t> scaled_colours(const screen_image& img, int width, int height) {
  std::vector<uint32_t> out(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      out[static_cast<size_t>(y) * width + x] =
          img.palette[img.pixels[static_cast<size_t>(static_cast<int64_t>(y) * img.height / height) * img.width +
                                 static_cast<int64_t>(x) * img.width / width]];
  return out;
}

int frame_showing(const gif_movie& m, const std::vector<uint32_t>& want, int from) {
  for (int k = from; k < static_cast<int>(m.shown.size()); ++k)
    if (m.shown[static_cast<size_t>(k)] == want) return k;
  return -1;
}
