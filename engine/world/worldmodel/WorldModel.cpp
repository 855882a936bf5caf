/*
 * Binds a world model to one collision element and keeps its matrices, extents, render object,
 * quadtree entry and rigid body in step with its placement. InitWorldModelPhysics picks the
 * element, and BindElement sets up the rest in a fixed order, ending with CreateBody. For a
 * physics-driven model the placement comes from the body, through OnPhysicsMoved or
 * OnBodyTeleported into SetRigidTransform; for others SnapPhysicsPlacement and
 * DrivePhysicsPlacement send it to the body. Both directions convert through shapeRecord_, which
 * is set and cleared along with body_.
 */
#include "engine/world/worldmodel/WorldModel.h"

#include <cmath>

#include "engine/core/string/NameHash.h"
#include "engine/physics/body/RigidBody.h"
#include "engine/physics/shapes/ShapeFields.h"
#include "engine/render/renderer/Renderer.h"
#include "engine/render/handles/SceneObjectHandle.h"
#include "engine/render/object/SceneObjectDesc.h"
#include "engine/resource/objres/WorldPhysicsData.h"
#include "engine/world/manager/World.h"
#include "engine/world/object/ObjectCreateParams.h"
#include "engine/world/quadtree/QuadTree.h"
#include "engine/world/side/SideServices.h"

namespace qv {

namespace {

// Which of the two bits counts depends on the side the object lives on, so SetFlags treats a
// change in either as a reason to ask IsPhysicsDriven again.
constexpr uint32_t kPhysicsDriveFlags = kEngineFlagServerPhysics | kEngineFlagClientPhysics;

float DistanceSquared(const Vec3& a, const Vec3& b) {
  const Vec3 d = a - b;
  return d.x * d.x + d.y * d.y + d.z * d.z;
}

bool RotationWithin(const Quaternion& a, const Quaternion& b, float tolerance) {
  return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance &&
         std::fabs(a.z - b.z) <= tolerance && std::fabs(a.w - b.w) <= tolerance;
}

// A body flung out of the range of a float (an absurd step, a huge velocity) must not take its
// model with it: a non-finite placement would reach every client, and no client accepts one.
bool IsFinitePlacement(const RigidTransform& t) {
  return std::isfinite(t.position.x) && std::isfinite(t.position.y) && std::isfinite(t.position.z) &&
         std::isfinite(t.rotation.x) && std::isfinite(t.rotation.y) && std::isfinite(t.rotation.z) &&
         std::isfinite(t.rotation.w);
}

IRenderer* CurrentRenderer() {
  static TInterfaceHolder<IRenderer> renderer(kRendererInterfaceName);
  return renderer.GetInterface();
}

// The second flag matters only together with the first: 0x2000 alone still gives mode 1.
uint32_t WorldModelRenderMode(uint32_t engineFlags) {
  if ((engineFlags & kEngineFlagRenderMode) == 0) return 1;
  return (engineFlags & kEngineFlagRenderMode2) != 0 ? 2 : 3;
}

// The position goes into the fourth column; indexing from &position.x relies on x, y and z lying
// next to each other.
Matrix3x4 MatrixOf(const RigidTransform& transform) {
  Matrix3x4 m = transform.rotation.ToMatrix3x4();
  for (int i = 0; i < 3; ++i) m.m[i][3] = (&transform.position.x)[i];
  return m;
}

}  // namespace

CWorldModel::CWorldModel() : CEngineObject(kObjectKindWorldModel) {}

CWorldModel::~CWorldModel() { DestroyBody(); }

Vec3 CWorldModel::GetPhysicsOffset() const {
  return element_ != nullptr ? element_->boxCenter : Vec3{0.0f, 0.0f, 0.0f};
}

// With box centre (2, 0, 0), a quarter turn about z and position (10, 0, 0), the rotated offset is
// (0, 2, 0) and the model origin (10, -2, 0).
RigidTransform CWorldModel::ModelPlacement(const RigidTransform& placement) const {
  const Vec3 offset = placement.rotation.RotateVector(GetPhysicsOffset());
  return RigidTransform(placement.position - offset, placement.rotation);
}

// Takes the placement as an argument because the setters call it before the new position or
// rotation is stored; reading the object here would give the old one.
void CWorldModel::UpdateMatrices(const RigidTransform& placement) {
  const RigidTransform model = ModelPlacement(placement);
  placementMatrix_ = MatrixOf(model);
  RigidTransform inverse = model;
  inverse.Invert();
  inverseMatrix_ = MatrixOf(inverse);
  if (renderObject != nullptr) renderObject->SetRigidTransform(model);
}

void CWorldModel::PushColour() {
  if (renderObject != nullptr) renderObject->SetTagWord(GetColor32());
}

void CWorldModel::PushRenderState() {
  if (renderObject == nullptr) return;
  const uint32_t flags = GetEngineFlags();
  renderObject->SetPlaced((flags & kEngineFlagVisible) != 0 ? 1 : 0);
  renderObject->SetDrawFlag((flags & kEngineFlagSecondSwitchInverted) == 0 ? 1 : 0);
  renderObject->SetSettingByte1(WorldModelRenderMode(flags));
}

// A static model and a missing renderer end the same way: the held render object is released and
// the pointer cleared, so the push methods do nothing afterwards.
void CWorldModel::UpdateRenderObject() {
  IRenderer* renderer = HasState(kObjectStateStatic) ? nullptr : CurrentRenderer();
  if (renderer == nullptr) {
    if (renderObject != nullptr) renderObject->Release();
    renderObject = nullptr;
    return;
  }
  SceneObjectDesc desc;
  desc.object = this;
  desc.element = element_;
  renderer->CreateWorldModelRenderObject(desc, renderObject);
  if (renderObject == nullptr) return;
  // The new render object knows nothing of earlier pushes, so placement, flags and colour are all
  // sent again.
  renderObject->SetRigidTransform(ModelPlacement(RigidTransform(GetPosition(), GetRotation())));
  PushRenderState();
  PushColour();
}

// Each colour setter stores through the base class first, because PushColour reads the whole word
// back with GetColor32; pushed earlier, it would send the old colour.
void CWorldModel::SetColorRGBA(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  CEngineObject::SetColorRGBA(r, g, b, a);
  PushColour();
}
void CWorldModel::SetColorRGB(uint8_t r, uint8_t g, uint8_t b) {
  CEngineObject::SetColorRGB(r, g, b);
  PushColour();
}
void CWorldModel::SetColor32(uint32_t argb) {
  CEngineObject::SetColor32(argb);
  PushColour();
}
void CWorldModel::SetColorR(uint8_t r) {
  CEngineObject::SetColorR(r);
  PushColour();
}
void CWorldModel::SetColorG(uint8_t g) {
  CEngineObject::SetColorG(g);
  PushColour();
}
void CWorldModel::SetColorB(uint8_t b) {
  CEngineObject::SetColorB(b);
  PushColour();
}
void CWorldModel::SetColorA(uint8_t a) {
  CEngineObject::SetColorA(a);
  PushColour();
}

// The absolute values make the result enclose the turned box. Half extents (2, 1, 1) become (1, 2,
// 1) after a quarter turn about z, and about 2.12 along x and y after an eighth. Without an
// element the extents stay as they are.
void CWorldModel::UpdateExtents() {
  if (element_ == nullptr) return;
  const Matrix3x4 r = GetRotation().ToMatrix3x4();
  const Vec3& half = element_->halfExtents;
  Vec3 extents;
  for (int i = 0; i < 3; ++i) {
    (&extents.x)[i] =
        std::fabs(r.m[i][0]) * half.x + std::fabs(r.m[i][1]) * half.y + std::fabs(r.m[i][2]) * half.z;
  }
  ApplyExtents(extents);
}

void CWorldModel::SetPosition(const Vec3& position) {
  UpdateMatrices(RigidTransform(position, GetRotation()));
  CEngineObject::SetPosition(position);
}

// The rotation is stored before UpdateExtents, which reads it back through GetRotation; in the
// other order the extents would belong to the previous rotation.
void CWorldModel::TakeRotation(const Quaternion& rotation) {
  UpdateMatrices(RigidTransform(GetPosition(), rotation));
  placement_.rotation = rotation;
  UpdateExtents();
}

void CWorldModel::SetRotation(const Quaternion& rotation) {
  TakeRotation(rotation);
  CEngineObject::SetRotation(rotation);
  // The turn has changed the extents, so a model that belongs in the tree is filed again under its
  // new box.
  if (WantsTree()) ReinsertIntoTree();
}

void CWorldModel::SetRotationSilent(const Quaternion& rotation) {
  TakeRotation(rotation);
  CEngineObject::SetRotationSilent(rotation);
  if (WantsTree()) ReinsertIntoTree();
}

void CWorldModel::SetRigidTransform(const RigidTransform& transform) {
  UpdateMatrices(transform);
  placement_.rotation = transform.rotation;
  UpdateExtents();
  CEngineObject::SetRigidTransform(transform);
}

void CWorldModel::SetFlags(uint32_t engineFlags) {
  // Taken before the base class stores the new flags, since afterwards no difference would be
  // left: 0x801 to 0x001 gives 0x800, which switches the drive mode but leaves collision alone.
  const uint32_t changed = GetEngineFlags() ^ engineFlags;
  CEngineObject::SetFlags(engineFlags);
  PushRenderState();
  if (body_ == nullptr) return;
  if ((changed & kEngineFlagCollides) != 0) body_->SetCollisionEnabled((engineFlags & kEngineFlagCollides) != 0);
  if ((changed & kPhysicsDriveFlags) != 0) body_->SetKeyframed(!IsPhysicsDriven());
}

RigidTransform CWorldModel::BodyTarget() const {
  const RigidTransform placement(GetPosition(), GetRotation());
  return shapeRecord_ != nullptr ? RigidTransform::Compose(placement, shapeRecord_->transform) : placement;
}

// Undoes BodyTarget by composing with the record's inverse. It uses body_ unchecked, so callers
// test it first.
RigidTransform CWorldModel::PlacementOfBody() const {
  RigidTransform transform;
  body_->GetTransform(transform);
  return shapeRecord_ != nullptr ? RigidTransform::Compose(transform, shapeRecord_->inverse) : transform;
}

void CWorldModel::SnapPhysicsPlacement() {
  if (body_ != nullptr) body_->SetTransform(BodyTarget());
}

void CWorldModel::DrivePhysicsPlacement(uint32_t milliseconds) {
  // Move times come from the game as 32-bit words; one that reads as zero or negative would give
  // no or a negative inverse time, so it snaps instead.
  if (static_cast<int32_t>(milliseconds) <= 0) {
    SnapPhysicsPlacement();
  } else if (body_ != nullptr) {
    // The body wants the inverse of the time in seconds: 250 ms is 0.25 s and gives 4.0. A value
    // such as 0xFFFFFFFF reads as -1 and has already snapped above.
    body_->SetKeyframeTarget(BodyTarget(), 1.0f / (static_cast<float>(milliseconds) / 1000.0f));
  }
}

void CWorldModel::OnBodyTeleported(CPhysicsRigidBody* /*body*/) {
  // A keyframed body is still on its way to the object's placement; taking its transform back
  // would overwrite the target with a point along the way.
  if (body_ == nullptr || !IsPhysicsDriven()) return;
  const RigidTransform placed = PlacementOfBody();
  if (IsFinitePlacement(placed)) SetRigidTransform(placed);
}

void CWorldModel::OnPhysicsMoved() {
  if (body_ == nullptr || !IsPhysicsDriven()) return;
  const RigidTransform moved = PlacementOfBody();
  // This must come before the dead band: comparisons with NaN are false, so a NaN placement would
  // count as a real move and be taken.
  if (!IsFinitePlacement(moved)) return;
  // The limit is 0.1 units, squared. An ignored move leaves the stored placement alone, so slow
  // drift adds up: 0.06 units (0.0036) is ignored, a second such step makes 0.12 (0.0144) and is
  // taken. Both position and rotation must be within their limits to be ignored.
  if (DistanceSquared(moved.position, GetPosition()) <= kPhysicsMoveDeadBandSquared &&
      RotationWithin(moved.rotation, GetRotation(), kPhysicsRotationDeadBand)) {
    return;
  }
  SetRigidTransform(moved);
  // Runs after the new placement is stored, so attachments follow the model to where it now is.
  if (ISideServices* owner = GetOwner()) owner->UpdateAttachments(this);
}

void CWorldModel::SaveState(IStreamOut* stream) {
  if (body_ != nullptr && stream != nullptr) body_->Save(*stream, true);
}

// Without a body nothing is read and the load succeeds, matching SaveState, which writes nothing
// then. A model with a body needs a stream that was saved with one.
bool CWorldModel::LoadState(IStreamIn* stream) {
  if (body_ == nullptr) return true;
  return stream != nullptr && body_->Load(*stream, true);
}

bool CWorldModel::CheckSavedState(IStreamIn& stream) { return CPhysicsRigidBody::CheckSaved(stream, true); }

void CWorldModel::ActivateBody() {
  if (body_ != nullptr) body_->AddToWorld();
}

void CWorldModel::SetRenderSetting(uint16_t setting) {
  if (setting == renderSetting_) return;
  renderSetting_ = setting;
  Notify(kChangeAppearance);
}

// The element and static state come first because the later steps read them, and the extents are
// ready before the tree takes the model. A false answer from CreateBody undoes none of this: the
// model stays bound and in the tree, without a body.
bool CWorldModel::BindElement(uint16_t index, CollisionElement* element, const ObjectCreateParams& params) {
  elementIndex_ = index;
  element_ = element;
  if (element != nullptr && (element->flags & kCollisionElementStatic) != 0) {
    AddState(kObjectStateStatic);
  } else {
    ClearState(kObjectStateStatic);
  }
  if (HasState(kObjectStateClientMade)) UpdateRenderObject();
  UpdateMatrices(RigidTransform(GetPosition(), GetRotation()));
  UpdateExtents();
  // Bound world models are in the tree whatever their flags; later moves follow the flags.
  if (ISideServices* owner = GetOwner()) {
    if (CQuadTree* tree = owner->GetQuadTree()) tree->Insert(this);
  }
  return CreateBody(params);
}

bool CWorldModel::CreateBody(const ObjectCreateParams& params) {
  DestroyBody();
  CWorld* world = GetWorld() != nullptr ? GetWorld() : params.world;
  CPhysicsShape* shape = nullptr;
  const ShapeSetEntry* record = nullptr;
  if (world == nullptr || !world->GetCollisionElement(elementIndex_, &shape, nullptr, &record) ||
      shape == nullptr || record == nullptr) {
    // The lookup may hand out a shape and still fail for want of a record; that reference has to
    // be given back here.
    if (shape != nullptr) shape->Release();
    return false;
  }
  ShapeRef shapeRef(shape);
  // Set before BodyTarget is called below, which would otherwise return the bare placement without
  // the shape's own offset. DestroyBody above has just cleared it.
  shapeRecord_ = record;

  const bool isStatic = HasState(kObjectStateStatic);
  RigidBodyDesc desc;
  desc.owner = this;
  desc.shape = shape;
  const RigidTransform transform = isStatic ? record->transform : BodyTarget();
  desc.position = transform.position;
  desc.rotation = transform.rotation;
  desc.collides = (GetEngineFlags() & kEngineFlagCollides) != 0 ? 1 : 0;
  desc.keyframed = IsPhysicsDriven() ? 0 : 1;
  desc.fixed = isStatic ? 1 : 0;
  // The body's motion type follows from fixed, keyframed and its shape alone. The create record's
  // type byte is not consulted: honouring it let a moving model's record make a fixed body, which
  // then took the simulation's world-body slot from the real static geometry.
  ISideServices* owner = GetOwner();
  desc.simulation = owner != nullptr ? owner->GetPhysicsSimulation() : nullptr;

  body_ = NewRigidBody();
  if (!body_->Create(desc, false)) {
    // Drops the half-made body and the shape record together, leaving the model as if no body had
    // been asked for.
    DestroyBody();
    return false;
  }
  if (desc.fixed != 0) {
    desc.simulation->SetWorldBody(body_);
  } else if (HasState(kObjectStateServerMade)) {
    body_->SetReplicateTransform(false);
    body_->PrepareUpdate();
  }
  return true;
}

// Safe to repeat, since without a body it only clears the record. Release gives up just this
// model's reference, so the body is detached first and cannot reach back to the model if something
// else still holds it.
void CWorldModel::DestroyBody() {
  if (body_ != nullptr) {
    CPhysicsSimulation* simulation = body_->GetSimulation();
    // Only the slot this body holds is cleared: a newer static model keeps its own.
    if (simulation != nullptr && simulation->GetWorldBody() == body_) simulation->SetWorldBody(nullptr);
    body_->FlushServerEvent();
    body_->DetachFromObject();
    body_->Release();
    body_ = nullptr;
  }
  shapeRecord_ = nullptr;
}

bool InitWorldModelPhysics(CWorldModel& model, const ObjectCreateParams& params) {
  CWorld* world = params.world != nullptr ? params.world : model.GetWorld();
  CWorldPhysicsData* data = world != nullptr ? world->GetCollisionData() : nullptr;
  if (data == nullptr) return false;
  // Any negative index, like 0xFFFF itself, means that the element is to be found by name.
  uint32_t index = params.collisionElement < 0 ? kNoElementIndex : static_cast<uint32_t>(params.collisionElement);
  if (index == kNoElementIndex) {
    const char* name = params.elementName;
    if (name == nullptr || *name == '\0') name = params.objectName;
    // One character longer than the copy limit and zero-filled, so a name that takes up the whole
    // field still ends in a terminator before it is hashed.
    char field[kCreateNameSize + 1] = {};
    if (name == nullptr) {
      for (uint32_t i = 0; i < kCreateNameSize && params.name[i] != '\0'; ++i) field[i] = params.name[i];
      name = field;
    }
    index = data->FindElementIndex(ComputeNameHash(name));
    if (index == kNoElementIndex) return false;
  }
  // The model keeps a 16-bit index: a wider one would bind one element and take another's shape.
  if (index >= data->GetElementCount() || index >= kNoElementIndex) return false;
  // The range check above keeps this cast exact; without it index 65539 would turn into 3.
  return model.BindElement(static_cast<uint16_t>(index), data->GetElement(index), params);
}

}  // namespace qv
