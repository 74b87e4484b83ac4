// The callbacks of the project's script objects: the "ProjectElement"
// objects of elements and indexes, the "FamilyClass_" object of each table
// and the "Project" object.  Member 0 of each answers the host error text;
// any other member first clears the host error.
#pragma once

#include <cstdint>
#include <vector>

class TQelHostLibrary;
class TQelProject;
class TQelProjectFamily;
class TUserStackBuilder;

class TQelProjectScriptObjects {
 public:
  TQelProjectScriptObjects(TQelProject& project, TQelHostLibrary& host) : project_(project), host_(host) {}

  // Member 1 "FileName", 2 "CompleteName" of an element's object; status
  // -1 for an object that belongs to no element (indexes included).
  void CallProjectElementClass(int32_t object, int32_t member, int16_t& status, TUserStackBuilder* frame);
  // Member i + 1 below 50: element i's object; 50 + i: index i's object;
  // 0 when there is none.
  void CallFamilyClass(int32_t object, int32_t member, int16_t& status, TUserStackBuilder* frame);
  // Member k: the object of the table for which member k was registered.
  void CallProjectFunction(int32_t member, int16_t& status, TUserStackBuilder* frame);

  // The tables of the "Project" members, in member order (member k is
  // entry k - 1).
  std::vector<TQelProjectFamily*> ProjectMembers;

 private:
  bool AnswerError(int32_t member, int16_t& status, TUserStackBuilder* frame);

  TQelProject& project_;
  TQelHostLibrary& host_;
};
