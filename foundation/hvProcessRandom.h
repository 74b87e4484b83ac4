// A random generator for names and numbers that must differ between
// processes (temporary names, connection numbers).
#pragma once

#include <random>

// This thread's generator, seeded afresh in every process: a forked child
// would otherwise go on from the state it copied and draw exactly what its
// parent draws next.
std::mt19937& hvProcessRandom();
