// Fixtures of the pose tests: skeletons and key chains from the writers, and a context filled the
// way the job engine's prepare step fills it (skeletons, remap and key blocks registered, requests
// pointing at the key's block and row).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/animation/data/KeyBlock.h"
#include "engine/animation/pose/PoseContext.h"
#include "engine/animation/skeleton/BoneRemap.h"
#include "tests/animation/skeleton/SkeletonTestSupport.h"
#include "tools/anim/KeyBlockWriter.h"

namespace qv::test {

// Stands for the animation whose key data a request holds locked; never dereferenced.
inline QualifiedAnimation* LockedAnimation() {
  static char token;
  return reinterpret_cast<QualifiedAnimation*>(&token);
}

inline std::vector<uint8_t> KeyChainBytes(const std::vector<tools::KeyBlockLayout>& blocks) {
  std::vector<uint8_t> bytes = tools::SerializeKeyChain(blocks);
  EXPECT_FALSE(bytes.empty());
  return bytes;
}

inline std::vector<uint8_t> KeyChainBytes(const tools::KeyChainDesc& desc) {
  std::string why;
  const std::vector<tools::KeyBlockLayout> blocks = tools::EncodeKeyChain(desc, &why);
  EXPECT_FALSE(blocks.empty()) << why;
  return KeyChainBytes(blocks);
}

// A skeleton pair (using, data) with the remap between them.
struct SkeletonPair {
  std::unique_ptr<ReadSkeleton> usingSet;
  std::unique_ptr<ReadSkeleton> dataSet;  // null: the data set is the using set
  BoneRemap remap;

  const Skeleton& Using() const { return usingSet->skeleton; }
  const Skeleton& Data() const { return dataSet ? dataSet->skeleton : usingSet->skeleton; }
};

inline std::unique_ptr<SkeletonPair> MakeSkeletons(const tools::SkeletonDesc& usingDesc,
                                                    const tools::SkeletonDesc* dataDesc = nullptr) {
  auto pair = std::make_unique<SkeletonPair>();
  pair->usingSet = Read(usingDesc);
  EXPECT_TRUE(pair->usingSet->bonesRead) << pair->usingSet->skeleton.Error();
  if (dataDesc != nullptr) {
    pair->dataSet = Read(*dataDesc);
    EXPECT_TRUE(pair->dataSet->bonesRead) << pair->dataSet->skeleton.Error();
  }
  EXPECT_TRUE(pair->remap.Build(pair->Using(), pair->Data()));
  return pair;
}

// Registers the skeletons and remap of a request, as locating keys does.
inline void BindSkeletons(PoseContext& context, KeyRequest& request, const SkeletonPair& skeletons) {
  const Skeleton& using_ = skeletons.Using();
  const Skeleton& data = skeletons.Data();
  request.usingBones = context.RegisterBlock(using_.Bones(), using_.BoneCount() * sizeof(BoneRecord));
  request.dataBones = context.RegisterBlock(data.Bones(), data.BoneCount() * sizeof(BoneRecord));
  request.remap = context.RegisterBlock(skeletons.remap.Bytes(), skeletons.remap.Length());
  request.usingBoneCount = using_.BoneCount();
  request.dataBoneCount = data.BoneCount();
}

// Walks the chain to key and registers its block (sized to the rest of the chain), as locating
// keys does. False when the key is not in the chain or the table is full.
inline bool LocateKey(PoseContext& context, KeyRequest& request, const std::vector<uint8_t>& chain, uint32_t key) {
  KeyChainCursor cursor = StartKeyChain(0);
  uint32_t row = 0;
  if (!FindKey(chain.data(), static_cast<uint32_t>(chain.size()), request.dataBoneCount, &cursor, key, &row)) {
    return false;
  }
  const KeyBlockView view(chain.data() + cursor.blockOffset, request.dataBoneCount);
  const uint32_t size = std::min<uint32_t>(view.BlockSize(), static_cast<uint32_t>(chain.size()) - cursor.blockOffset);
  request.keyBlock = context.RegisterBlock(chain.data() + cursor.blockOffset, size);
  if (request.keyBlock == kNoSlot) return false;
  request.keyInBlock = row;
  request.lastBlock = view.IsLast() ? 1 : 0;
  request.hasBlock = 1;
  request.locked = LockedAnimation();
  return true;
}

// A rotation of `degrees` about a unit axis.
inline Quaternion AxisAngle(const Vec3& axis, double degrees) {
  const double half = degrees * M_PI / 360.0;
  const double s = std::sin(half);
  return {static_cast<float>(axis.x * s), static_cast<float>(axis.y * s), static_cast<float>(axis.z * s),
          static_cast<float>(std::cos(half))};
}

// Plain double-precision rigid transforms as 3x4 matrices (rotation columns then translation).
struct Matrix {
  double m[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};

  static Matrix From(const Vec3& p, const Quaternion& q) {
    const double x = q.x, y = q.y, z = q.z, w = q.w;
    Matrix r;
    r.m[0][0] = 1 - 2 * (y * y + z * z);
    r.m[0][1] = 2 * (x * y - w * z);
    r.m[0][2] = 2 * (x * z + w * y);
    r.m[1][0] = 2 * (x * y + w * z);
    r.m[1][1] = 1 - 2 * (x * x + z * z);
    r.m[1][2] = 2 * (y * z - w * x);
    r.m[2][0] = 2 * (x * z - w * y);
    r.m[2][1] = 2 * (y * z + w * x);
    r.m[2][2] = 1 - 2 * (x * x + y * y);
    r.m[0][3] = p.x;
    r.m[1][3] = p.y;
    r.m[2][3] = p.z;
    return r;
  }
  Matrix operator*(const Matrix& b) const {
    Matrix r;
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 4; ++j) {
        double sum = j == 3 ? m[i][3] : 0.0;
        for (int k = 0; k < 3; ++k) sum += m[i][k] * b.m[k][j];
        r.m[i][j] = sum;
      }
    }
    return r;
  }
};

inline void ExpectNearMatrix(const Matrix& actual, const Matrix& expected, double tolerance) {
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(actual.m[i][j], expected.m[i][j], tolerance) << "element " << i << j;
  }
}

}  // namespace qv::test
