// The request fields as the server reads them, shared by the files that
// answer requests.  Every count a peer declares is checked against the
// bytes it has sent before anything is allocated, so a message cannot make
// the server reserve more memory than the message itself holds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/relations/remote/VlnFormatter.h"
#include "foundation/hvMemoryStream.h"

namespace VlnServerFields {

// The message being answered on this thread (null: none).
void SetRequest(ThvMemoryStream* request);
// Throws EVlnRemoteProtocol unless n bytes of the message are still unread.
void NeedLeft(int64_t n);

// U, zero-terminated for the flat interface (which reads up to the first
// zero, as from a local caller).
std::u16string WideText(TVlnFormatter& in);
const uint16_t* W(const std::u16string& text);
// Z: the bytes up to the next NUL, which is read too.
std::string ZText(TVlnFormatter& in);

// W count, then count blocks of size bytes each.
std::vector<uint8_t> Records(TVlnFormatter& in, int32_t size, uint16_t& count);
const uint8_t* OrNull(const std::vector<uint8_t>& records);
// A B field of at most size bytes into a record of size bytes, zero past
// what came; null when the field was empty.
std::vector<uint8_t> Record(TVlnFormatter& in, int32_t size, bool& given);

// A capacity a client asks for, kept to what a message may carry back.
int32_t Room(int32_t n);
// T of the zero-terminated text in buffer.
void WriteText(TVlnFormatter& out, const std::vector<char>& buffer);
// U of the zero-terminated wide text in buffer.
void WriteWideText(TVlnFormatter& out, const std::vector<uint16_t>& buffer);

// The record a flat call filled.  After a failure a record the call left
// alone (still all zero) travels empty, so the client leaves its caller's
// record alone too, as the local call does.
void WriteFilled(TVlnFormatter& out, int32_t status, const std::vector<uint8_t>& record);

// What an evaluation wrote into its caller's buffer: after success a
// 32-bit length and the code, else nothing, so the client's buffer changes
// as a local caller's does.
void WriteCode(TVlnFormatter& out, int32_t status, const std::vector<uint8_t>& code);

// The relation handle of a slot (requests that send only the slot); a slot
// of 0 or less is passed on as the status-like value it is.
int32_t RelationOfSlot(int32_t session, int16_t slot);

}  // namespace VlnServerFields
