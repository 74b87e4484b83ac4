/* Reading a session's last engine error through the flat interface.
 *
 * Both functions work on a session whose database is not open (a failed
 * connect leaves its reason there), write nothing through a null pointer,
 * count an n below 0 as 0, and never let an exception out.
 *
 * Plain C: fixed-width integers, 8-bit texts in Windows-1252, wide texts
 * as zero-terminated UTF-16 (uint16_t).
 */
#ifndef VLN_LAST_ERROR_H
#define VLN_LAST_ERROR_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* code: the last engine error number negated (0 when there is none);
 * buffer: its message with the argument inserted, at most n characters and
 * a terminating zero (empty when there is none).  0, or -105 for a number
 * that names no session. */
int32_t VlnGetLastError(int32_t session, int16_t* code, char* buffer, int32_t n);

/* buffer: the text recorded with the last positioned error (the
 * expression it was found in, or a report of the rows done), at most n
 * characters and a terminating zero.  The result is the character
 * position recorded with it, or -105 for a number that names no
 * session. */
int32_t VlnGetLastErrorText(int32_t session, uint16_t* buffer, int32_t n);

#ifdef __cplusplus
}
#endif

#endif
