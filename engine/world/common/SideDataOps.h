// The data operations both engine interfaces share once each side has named its own part: its
// console state, game timer, quadtree and world name. Each side's slot looks up its part (null
// when the side is missing) and hands it here, so the two tables answer alike: 60 for a null
// argument first, then 73 when the side's part or the compression service is missing.
//
// Threads: main thread only.
#pragma once

#include <cstdint>

#include "engine/app/gamemodule/EngineCommon.h"

namespace qv {

class CConsoleState;
class CEngineTimer;
class CQuadTree;

namespace common {

// ---- Console values (61, 62, 66, 67 and the record setters).
CConsoleValue* FindConsoleVar(CConsoleState* state, const char* name);
int32_t ExecuteConsoleCommand(CConsoleState* state, const char* line);
// Create the value when missing; 1 when it cannot be made.
int32_t SetConsoleVarFloat(CConsoleState* state, const char* name, float value);
int32_t SetConsoleVarString(CConsoleState* state, const char* name, const char* text);
int32_t SetConsoleVarBool(CConsoleState* state, const char* name, bool flag);
int32_t SetConsoleVarFromFloat(CConsoleState* state, CConsoleValue* value, float number);
int32_t SetConsoleVarFromString(CConsoleState* state, CConsoleValue* value, const char* text);
int32_t SetConsoleVarFromBool(CConsoleState* state, CConsoleValue* value, bool flag);

// ---- Queries (55, 56) on the side's quadtree.
int32_t FindObjectsInBox(const CQuadTree* tree, const Vec3& centre, const Vec3& halfSize,
                         ObjectQueryCallback callback, void* userData);
int32_t FindObjectsInSphere(const CQuadTree* tree, const Vec3& centre, float radius,
                            ObjectQueryCallback callback, void* userData);

// ---- Game time (69, 70, 72, 73) of the side's game timer; 0 without one.
double GetGameTimeSeconds(const CEngineTimer* timer);
uint32_t GetGameTimeMs(const CEngineTimer* timer);
uint32_t GetFrameTimeMs(const CEngineTimer* timer);
float GetFrameTimeSeconds(const CEngineTimer* timer);

// ---- Compression (84-86) through "ICompress.Default". Nothing is written past `capacity`;
// `*outSize` is 0 on failure.
int32_t GetMaxCompressedSize(uint32_t size, uint32_t* maxSize);
int32_t CompressData(const void* source, uint32_t sourceSize, void* destination, uint32_t capacity,
                     uint32_t* outSize);
int32_t DecompressData(const void* source, uint32_t sourceSize, void* destination, uint32_t capacity,
                       uint32_t* outSize);

// ---- World name (89): the name cut to the buffer and terminated (size 0 writes nothing); 1 when
// it did not fit whole, 60 for a null buffer, 73 for a null name (no side).
int32_t CopyWorldName(const char* name, char* buffer, uint32_t size);

// ---- Message-write objects (97): a new message of the side's kind (its factory), with the
// caller's reference; 60 for a null out, 1 when none can be made.
int32_t CreateWriteMessage(CNetMessageWrite* (*factory)(), CNetMessageWrite** message);

}  // namespace common
}  // namespace qv
