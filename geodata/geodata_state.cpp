/*
 * Gives the shared region state static storage, initialised before main runs.
 */
#include "geodata/geodata_state.h"

GeodataState Geodata;
