/*
 * Reseeds when the stored process id differs from the current one; the check runs only inside the
 * call, so a reference kept across a fork misses it.
 */
#include "foundation/hvProcessRandom.h"

#include <unistd.h>

std::mt19937& hvProcessRandom() {
  thread_local std::mt19937 generator{std::random_device{}()};
  thread_local pid_t seededIn = ::getpid();
  if (seededIn != ::getpid()) {
    generator.seed(std::random_device{}());
    seededIn = ::getpid();
  }
  return generator;
}
