// Vehicles: the description the game module fills, its validation, and the engine's handling
// assists around the wheeled chassis.
//
// Contract: the game module fills a VehicleDesc and asks the engine physics for a vehicle;
// ValidateVehicleDesc refuses a description no vehicle can be made from (no chassis, wheel or gear
// counts outside 1..16, missing arrays, non-finite values, zero suspension directions) before
// anything reads the arrays. The handling formulas and assists are pure: the vehicle's step calls
// them on the simulation's thread with the chassis values of the substep and applies the impulses
// they answer. Everything here works in Bullet units (metres, seconds, kilograms) except the
// description, which is in engine units and degrees.
#pragma once

#include "engine/physics/vehicle/ChassisAttitude.h"
#include "engine/physics/vehicle/HandlingAssists.h"
#include "engine/physics/vehicle/HandlingFormulas.h"
#include "engine/physics/vehicle/TyreGrip.h"
#include "engine/physics/vehicle/VehicleDesc.h"
