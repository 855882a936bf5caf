// Compression for network messages and data blocks.
//
// What it is for
// - Vectors go on the wire in 72 bits instead of 96: the component of largest magnitude (the
//   major) as a float, the other two as 18-bit ratios to it, their signs relative to the major's,
//   and the major's axis.
// - Rotations go in 3 or 6 signed bytes instead of 16: the rotated z axis in 3 bytes and the
//   rotated y axis in 3 more. When the y axis can be derived from z and the world up axis (no
//   roll, within about 2.5°) the short form sends only the z bytes: the top bit of byte 0 marks it,
//   and a set top bit of byte 1 says that the derived y axis is reversed.
// - Data blocks are whole zlib streams (level 6), made and inflated with libdeflate's whole-buffer
//   calls; block chains compress block by block through these operations.
//
// Who calls it, on which thread
// - CCompress keeps no shared state (each thread has its own libdeflate objects). One static
//   instance is registered as "ICompress.Default" when the library loads; users hold it through
//   TInterfaceHolder<ICompress>. Every operation may be called from any thread.
//
// Outside input
// - DecompressVector and DecompressRotation read bytes from the network. Any bytes give finite
//   results: a non-finite major or an unknown axis makes DecompressVector return false with a
//   zero vector; a rotation whose axes are degenerate falls back to the y axis derived from z, and
//   then to the identity, so it is always a unit quaternion (normalised after the matrix step).
// - Inputs to the compressors are sanitised before any float-to-integer conversion.
//
// Files
// - ICompress.h: the interface and the wire records; CCompress.h: the implementation.
// - VectorCompression.cpp, RotationCompression.cpp, DataCompression.cpp: the three families.
// - CompressRegistration.cpp: the registration (the library is linked whole).
#pragma once

#include "engine/net/compress/CCompress.h"
#include "engine/net/compress/ICompress.h"
