// Vehicles: the description the game module fills, its validation, the ray-cast vehicle over a
// chassis rigid body with its own drivetrain, and the engine's handling assists around it.
//
// Contract: the game module fills a VehicleDesc and asks the engine physics for a vehicle
// (CreateVehicle); ValidateVehicleDesc refuses a description no vehicle can be made from (no
// chassis, wheel or gear counts outside 1..16, missing arrays, non-finite values, zero suspension
// directions) before anything reads the arrays. The game module then holds a CPhysicsVehicleHandle:
// it sets the driver's inputs and reads telemetry and wheel placements between steps. The vehicle
// (CPhysicsVehicle) steps as a Bullet action of the side's simulation, on the simulation's thread,
// every substep. The handling formulas, assists and drive components are pure: the vehicle step
// calls them with the chassis values of the substep and applies the impulses they answer.
// Everything here works in Bullet units (metres, seconds, kilograms) except the description and
// the handle, which speak engine units and degrees.
#pragma once

#include "engine/physics/vehicle/ChassisAttitude.h"
#include "engine/physics/vehicle/HandlingAssists.h"
#include "engine/physics/vehicle/HandlingFormulas.h"
#include "engine/physics/vehicle/PhysicsVehicle.h"
#include "engine/physics/vehicle/PhysicsVehicleHandle.h"
#include "engine/physics/vehicle/TyreGrip.h"
#include "engine/physics/vehicle/VehicleDesc.h"
#include "engine/physics/vehicle/VehicleDrivetrain.h"
