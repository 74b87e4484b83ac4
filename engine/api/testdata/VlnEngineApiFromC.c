/* A C program over the flat engine interface: the header compiles as C
 * (C99, pedantic) and the functions link from C.  It starts the
 * interface, creates a session, a directory database and a table from
 * records filled by hand at their documented offsets, lists the table
 * names, opens the table by a counted name made zero-terminated, asks for
 * its parent in the link tree, writes and reads a record through a
 * cursor, reads a last error and ends the interface.  Exit status 0 on
 * success, else the number of the failed check. */
#define _POSIX_C_SOURCE 200809L
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engine/api/VlnEngineApi.h"

/* Little-endian writers of the record fields. */
static void PutWord(uint8_t* record, size_t offset, uint16_t value) {
  record[offset] = (uint8_t)(value & 0xFF);
  record[offset + 1] = (uint8_t)(value >> 8);
}
static void PutInt(uint8_t* record, size_t offset, int32_t value) {
  uint32_t v = (uint32_t)value;
  int i;
  for (i = 0; i < 4; ++i) record[offset + (size_t)i] = (uint8_t)(v >> (8 * i));
}

int main(void) {
  char folder[] = "/tmp/vln_api_c_XXXXXX";
  char path[256];
  char names[256];
  char message[256];
  uint8_t header[kVlnTableHeaderSize];
  uint8_t columns[2 * kVlnColumnRecordSize];
  int16_t code = 1;
  static const uint16_t wideName[] = {'O', 'r', 'd', 'e', 'r', 's', '!', '!'};
  char parentFields[64], ownFields[64];
  uint8_t record[64];
  int32_t session, length, status, relation, cursor, size;

  if (mkdtemp(folder) == NULL) return 1;
  snprintf(path, sizeof path, "%s/db", folder);

  if (VlnStartEngineInterface() != kVlnStatusOk) return 2;
  session = VlnCreateSession(path);
  if (session < 1) return 3;
  if (VlnCreateDatabase(session, 0, path, 0, 1, NULL) != kVlnStatusOk) return 4;
  if (VlnConnectDatabase(session, path, NULL, NULL, 0, 0) != kVlnStatusOk) return 5;

  memset(header, 0, sizeof header);
  memcpy(header, "Orders", 6);         /* name at 0 */
  PutWord(header, 256, 5);             /* level at 256 */
  header[262] = 1;                     /* encryption method: none */
  PutInt(header, 264, 100);            /* capacity at 264 */

  memset(columns, 0, sizeof columns);
  memcpy(columns + 2, "Number", 6);    /* name at 2 */
  PutWord(columns, 556, 16);           /* type code at 556: 32-bit integer */
  memcpy(columns + kVlnColumnRecordSize + 2, "Customer", 8);
  PutWord(columns + kVlnColumnRecordSize, 556, 1);  /* string */
  PutInt(columns + kVlnColumnRecordSize, 560, 30);  /* of 30 characters */

  status = VlnCreateTable(session, header, NULL, 2, columns, 0, NULL, 0, NULL, 0, NULL);
  if (status != kVlnStatusOk) return 6;

  length = VlnGetTableNames(session, names, 255);
  if (length != 6 || strcmp(names, "Orders") != 0) return 7;

  /* Counted texts, not terminated where they end. */
  if (VlnTableExists(session, VlnStrToPChar("Orders.dat and more", 10)) != 1) return 14;
  relation = VlnOpenTable(session, VlnWideStrToPWideChar(wideName, 6), NULL, 15, 0, 0);
  if (relation < 1) return 15;
  parentFields[0] = ownFields[0] = 'x';
  if (VlnGetLinkFields(relation, parentFields, ownFields, 63, 63) != 0 || parentFields[0] != 'x') return 16;
  if (VlnGetRelationLink(relation, relation, parentFields, ownFields, 63, 63) != 0) return 17;
  if (VlnGetRelationLink(relation, relation + 1, parentFields, ownFields, 63, 63) != kVlnStatusInvalidSession)
    return 18;

  /* A record through a cursor: Number at the start of the buffer. */
  cursor = VlnOpenCursor(relation, "orders");
  if (cursor < 1) return 19;
  size = VlnGetRecordSize(cursor);
  if (size < 4 || size > (int32_t)sizeof record) return 20;
  if (VlnAppendRecord(cursor) != kVlnStatusOk) return 21;
  memset(record, 0, sizeof record);
  PutInt(record, 0, 4711);
  if (VlnSetRecord(cursor, record, size - 1) != kVlnStatusBadRecord) return 22;
  if (VlnSetRecord(cursor, record, size) != kVlnStatusOk || VlnPostInsert(cursor) != kVlnStatusOk) return 23;
  memset(record, 0, sizeof record);
  if (VlnFirstRecord(cursor) != 1 || VlnGetRecord(cursor, record, size) != kVlnStatusOk) return 24;
  if (record[0] != (4711 & 0xFF) || record[1] != (4711 >> 8)) return 25;
  if (VlnGetColumnNumber(cursor, "Customer") != 2 || VlnGetRecordCount(cursor) != 1) return 26;
  if (VlnCloseCursor(cursor) != kVlnStatusOk || VlnCloseCursor(cursor) != kVlnStatusInvalidCursor) return 27;

  /* The same table again: refused, and the reason is the session's last
   * error. */
  if (VlnCreateTable(session, header, NULL, 2, columns, 0, NULL, 0, NULL, 0, NULL) != kVlnStatusCannotCreateTable)
    return 8;
  if (VlnGetLastError(session, &code, message, 255) != kVlnStatusOk || code >= 0 || message[0] == '\0') return 9;

  if (VlnGetErrorMessage(kVlnStatusInvalidSession, message, 255) != 0 ||
      strcmp(message, "Der Sitzungs-Handle ist ung\xfcltig") != 0)
    return 10;

  if (VlnFreeSession(session) != kVlnStatusOk) return 11;
  if (VlnFreeSession(session) != kVlnStatusInvalidSession) return 12;
  VlnEndEngineInterface();

  snprintf(message, sizeof message, "rm -rf '%s'", folder);
  return system(message) == 0 ? 0 : 13;
}
