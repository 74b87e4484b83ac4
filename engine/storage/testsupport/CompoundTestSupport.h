// Test helpers for the compound file: raw bytes of the file at documented
// offsets, hand-written hex, and views that hold the file's critical section
// so that the idle-release thread cannot commit between two steps of a test.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/storage/hvCompoundFileIntf.h"
#include "foundation/hvCriticalSection.h"
#include "foundation/testsupport/HexBytes.h"

// count bytes of the file at offset.
std::string FileBytes(const std::string& path, int64_t offset, int64_t count);
// Overwrites bytes of the file at offset.
void PatchFile(const std::string& path, int64_t offset, const std::string& bytes);
// A 32-bit little-endian value as its four bytes.
std::string LE32(int32_t value);
std::string LE64(int64_t value);

// A view attached to a compound file.
std::unique_ptr<ThvCompoundFileIntf> OpenCompoundView(const std::string& path, bool readOnly = false,
                                                      bool exclusive = false);
// Writes a new compound file.
void CreateCompoundFile(const std::string& path);

// Writes count bytes of pattern byte (position % 251 + seed) into a new inner
// file and closes it.
void WritePatternFile(ThvCompoundFileIntf& view, const std::string& name, int64_t size, int seed);
// True when the inner file holds exactly that pattern.
bool HasPattern(ThvCompoundFileIntf& view, const std::string& name, int64_t size, int seed);
// The whole inner file, or "<missing>".
std::string InnerFile(ThvCompoundFileIntf& view, const std::string& name);
void PutInnerFile(ThvCompoundFileIntf& view, const std::string& name, const std::string& bytes);

// Which of the lock bytes 768 to 777 a handle holds, as ten '1' or '0'.
std::string LockedBytes(const std::string& path);
