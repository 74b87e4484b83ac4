// The marker in front of the bound project block in the runtime's data
// section ".vlnbound": the bind tool finds the block by it.  Only the block
// itself may hold these bytes in the runtime.
#pragma once

#include <cstddef>

#ifndef VLN_BIND_MASK
#error "VLN_BIND_MASK (the key's 32-bit mask) is a build setting"
#endif

// Not zero-terminated on purpose: the marker is these 16 bytes.
constexpr char kQelBoundMarker[] = {'V', 'l', 'n', 'B', 'o', 'u', 'n', 'd', 'P', 'r', 'o', 'j', 'e', 'c', 't', '!'};
constexpr size_t kQelBoundMarkerSize = sizeof(kQelBoundMarker);
