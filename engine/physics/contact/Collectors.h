// Collectors: Bullet result callbacks that gather the results of rays, linear casts and
// penetration tests into arrays the caller gives. A query result callback (CRayCollector,
// CCastCollector, CPenetrationCollector) passes each hit to a sink that keeps what its kind keeps:
//
//   CHitCollector            up to the capacity, one hit record per hit
//   COwnerCollector          up to the capacity, the owner engine object of the body hit, skipping
//                            hits on bodies without one
//   CPointCollector          up to the capacity, the point (engine units)
//   CPoint4Collector         up to the capacity, the point and a zero word
//   CFarthestPointCollector  the single point with the greatest distance (fraction for rays and casts)
//   CRootCollidableCollector each kit object hit, once
//
// Rays and casts apply the engine collision filter's ray face (as KitFilterCallbacks.h); every hit
// is gathered, not only the closest. Side thread only.
#pragma once

#include <cstdint>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "engine/physics/contact/PhysicsHit.h"
#include "engine/physics/world/EngineCollisionFilter.h"

namespace qv {

class CEngineObject;

// One hit in Bullet units: the object, where, its normal, and the fraction along the query (a
// penetration test gives the distance there).
struct CollectedHit {
  const btCollisionObject* object;
  btVector3 point;
  btVector3 normal;
  btScalar fraction;
};

class IHitSink {
 public:
  // False once the sink wants no more hits.
  virtual bool Add(const CollectedHit& hit) = 0;

 protected:
  ~IHitSink() = default;
};

// Capacity-bound array sinks.
template <typename Record>
class CArrayCollector : public IHitSink {
 public:
  CArrayCollector(Record* records, uint32_t capacity) : records_(records), capacity_(records ? capacity : 0) {}
  uint32_t Count() const { return count_; }

 protected:
  bool Full() const { return count_ >= capacity_; }
  Record& Next() { return records_[count_++]; }

 private:
  Record* records_;
  uint32_t capacity_;
  uint32_t count_ = 0;
};

class CHitCollector final : public CArrayCollector<PhysicsHitRecord> {
 public:
  // Each record's position is the caster's position at the hit: from + (to - from) × fraction.
  CHitCollector(PhysicsHitRecord* hits, uint32_t capacity, const btVector3& from, const btVector3& to)
      : CArrayCollector(hits, capacity), from_(from), to_(to) {}
  bool Add(const CollectedHit& hit) override;

 private:
  btVector3 from_, to_;
};

class COwnerCollector final : public CArrayCollector<CEngineObject*> {
 public:
  using CArrayCollector::CArrayCollector;
  bool Add(const CollectedHit& hit) override;
};

class CPointCollector final : public CArrayCollector<Vec3> {
 public:
  using CArrayCollector::CArrayCollector;
  bool Add(const CollectedHit& hit) override;
};

class CPoint4Collector final : public CArrayCollector<PhysicsPoint4> {
 public:
  using CArrayCollector::CArrayCollector;
  bool Add(const CollectedHit& hit) override;
};

class CFarthestPointCollector final : public IHitSink {
 public:
  bool Add(const CollectedHit& hit) override;
  bool HasHit() const { return found_; }
  Vec3 Point() const;  // engine units
  btScalar Fraction() const { return fraction_; }

 private:
  bool found_ = false;
  btVector3 point_{0, 0, 0};
  btScalar fraction_ = 0;
};

class CRootCollidableCollector final : public IHitSink {
 public:
  bool Add(const CollectedHit& hit) override;
  const std::vector<const btCollisionObject*>& Objects() const { return objects_; }

 private:
  std::vector<const btCollisionObject*> objects_;
};

// btCollisionWorld::rayTest result callback.
class CRayCollector final : public btCollisionWorld::RayResultCallback {
 public:
  CRayCollector(const CEngineCollisionFilter& filter, uint32_t rayInfo, const btVector3& from, const btVector3& to,
                IHitSink& sink)
      : filter_(filter), rayInfo_(rayInfo), from_(from), to_(to), sink_(sink) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override;
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override;

 private:
  const CEngineCollisionFilter& filter_;
  uint32_t rayInfo_;
  btVector3 from_, to_;
  IHitSink& sink_;
  bool full_ = false;
};

// btCollisionWorld::convexSweepTest result callback; `self` (the caster's own object) is skipped.
class CCastCollector final : public btCollisionWorld::ConvexResultCallback {
 public:
  CCastCollector(const CEngineCollisionFilter& filter, uint32_t rayInfo, IHitSink& sink,
                 const btCollisionObject* self = nullptr)
      : filter_(filter), rayInfo_(rayInfo), sink_(sink), self_(self) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override;
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorldSpace) override;

 private:
  const CEngineCollisionFilter& filter_;
  uint32_t rayInfo_;
  IHitSink& sink_;
  const btCollisionObject* self_;
  bool full_ = false;
};

// btCollisionWorld::contactTest / contactPairTest result callback: each point with a negative
// distance (a penetration) goes to the sink with the other object of the pair; `self` is the
// object tested.
class CPenetrationCollector final : public btCollisionWorld::ContactResultCallback {
 public:
  CPenetrationCollector(const btCollisionObject& self, IHitSink& sink) : self_(self), sink_(sink) {}
  btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* a, int, int,
                           const btCollisionObjectWrapper* b, int, int) override;

 private:
  const btCollisionObject& self_;
  IHitSink& sink_;
  bool full_ = false;
};

}  // namespace qv
