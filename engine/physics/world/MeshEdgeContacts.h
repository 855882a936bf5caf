// Contacts against the inner edges of triangle meshes.
//
// Bullet meets a body with each triangle of a mesh on its own. Near an edge the triangle shares
// with a neighbour, the triangle answers with a normal out of its own edge or corner: tilted
// sideways, and once the body is deeper in than its rounding, tilted below the surface, although
// the surface goes on past the edge (flat, or folded by the angle between the two triangles).
// Solved with such normals, a body landing fast on an edge is pushed along the surface or down
// through it instead of out of it: it falls through the mesh. Meshes keep Bullet's internal-edge
// information (the angle at each shared edge, made when a mesh shape loads), and every contact
// point added against a mesh's triangle has its normal bent back into what the surface around
// that edge allows.
//
// Bullet reports added contact points through one process-wide callback, and only for objects
// carrying CF_CUSTOM_MATERIAL_CALLBACK. It is installed once, the same for every world of the
// process; bodies whose shape is a triangle mesh carry the flag. The adjustment is single-sided:
// a mesh's surface faces where its triangles' normals point (counter-clockwise winding seen from
// that side, as the engine's mesh writer makes them); contacts from behind are left as they are.
#pragma once

#include <btBulletCollisionCommon.h>

namespace qv {

// Installs the contact-added callback (once; later calls do nothing). Every simulation calls it.
void InstallMeshEdgeContacts();

// Whether a collision object with this shape needs CF_CUSTOM_MATERIAL_CALLBACK for its contacts
// to be adjusted: a triangle mesh with internal-edge information, alone or in a compound (a mesh
// placed by a transform shape, listed with others, or moved off its centre of mass).
bool NeedsMeshEdgeContacts(const btCollisionShape& shape);

}  // namespace qv
