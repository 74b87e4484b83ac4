// The members of ":System" that work on the session's tables by number: the
// tables open in the solver's database context, their marks (the accessor's
// bookmark list), access flags and current records, and opening and closing
// tables for programs, deleting tables and checking them.  The table number
// is the table's slot.
//
// Each takes the session's services (nullptr when the library object has no
// local session: every table then counts as not open) and answers through
// the frame's result slot; the status is 0 or a negative engine error number
// with its argument left in errorText.
#pragma once

#include <cstdint>
#include <string>

class TUserStackBuilder;
class TVlnServices;

int16_t VlnSystemFirstMark(TVlnServices* services, TUserStackBuilder& frame);
int16_t VlnSystemNextMark(TVlnServices* services, TUserStackBuilder& frame);
int16_t VlnSystemFileMode(TVlnServices* services, TUserStackBuilder& frame);
int16_t VlnSystemTestField(TVlnServices* services, TUserStackBuilder& frame);
int16_t VlnSystemIncField(TVlnServices* services, TUserStackBuilder& frame);
int16_t VlnSystemOpenDB(TVlnServices* services, TUserStackBuilder& frame, std::u16string& errorText);
int16_t VlnSystemCloseDB(TVlnServices* services, TUserStackBuilder& frame, std::u16string& errorText);
// The memo file of the session's table with that relation handle: 2 when
// the check found nothing, 1 when it did.
int16_t VlnSystemCheckMemos(TVlnServices* services, TUserStackBuilder& frame, std::u16string& errorText);
int16_t VlnSystemDelTable(TVlnServices* services, TUserStackBuilder& frame, std::u16string& errorText);
// The check of every open table into a new "CheckResults" table, opened in
// the solver's context.
int16_t VlnSystemCheckDatabase(TVlnServices* services, TUserStackBuilder& frame, std::u16string& errorText);
