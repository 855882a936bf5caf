// Image files written by the renderer's tools: screenshots, render-target saves, captures and
// baked maps. A file's type comes from its name's extension; the pixels go to a user file (the
// file manager's user folder, never the cloud: these files are large and local) through the file
// layer's atomic output, which writes a temporary name and renames it only when every write
// succeeded, so a failed save leaves nothing behind and an older file of that name untouched.
//
// Pixels are what the device reads back from an A8R8G8B8 surface: 4 bytes per pixel in the order
// B, G, R, A, rows top-down `rowBytes` apart (rowBytes >= width * 4).
//
// What each type holds:
// - BMP: 32 bits per pixel, uncompressed (BI_RGB), rows bottom-up as the format stores them; the
//   fourth byte carries alpha.
// - TGA: image type 2 (uncompressed true colour), 32 bits per pixel with 8 alpha bits, top-left
//   origin.
// - PNG: 8 bits per channel; RGB when every alpha is 255 (screenshots: a quarter smaller and
//   faster), RGBA otherwise, so no pixel's value is ever lost. zlib level 3 with the Sub and Up
//   row filters: about three times faster than libpng's defaults on screen-like pictures, for a
//   file no larger.
// - JPG: baseline, quality 90, 4:2:0 chroma; alpha is dropped (the format has none). 90 keeps
//   edges and text of screenshots free of visible ringing at about a third of quality 100's size.
// - DDS: an A8R8G8B8 image of one level through the texture images' DDS writer.
//
// Contract
// - Names follow the file manager's user-file rules (FileMgr.h): a name with a ".." component, a
//   drive prefix or a second leading separator is refused and nothing is written.
// - Every call answers false on the first failure (unknown type, bad arguments, a size the format
//   cannot hold, an allocation, opening the file, any write) and then leaves no file.
// - Thread: any thread that may use the file manager's user files; the renderer calls these on
//   the render thread from its capture tools. Nothing here keeps state between calls.
#pragma once

#include <cstdint>

namespace qv {

class CTextureImage;

// The file format numbers of the tools' image files.
enum class ImageFileType : int32_t { kBmp = 0, kJpg = 1, kTga = 2, kPng = 3, kDds = 4 };

// The type named by a file name's extension, compared case-insensitively; false for any other or none.
bool GetImageFileType(const char* fileName, ImageFileType* type);

// Writes width x height pixels, each 4 bytes B, G, R, A (the device's A8R8G8B8 read-back order), rows
// top-down `rowBytes` apart, as a user file (the file manager's user folder, written through a temporary
// name) in `type` (kDds writes an A8R8G8B8 DDS through the texture images). False on any failure; nothing
// half-written remains.
bool SaveBgraPixelsToFile(const char* fileName, ImageFileType type, const uint8_t* pixels, uint32_t width,
                          uint32_t height, uint32_t rowBytes);

// Optionally makes the mip chain (GenerateMipmaps), then writes the image as DDS to the user file.
bool SaveImageToFile(CTextureImage& image, bool makeMips, const char* fileName);

}  // namespace qv
