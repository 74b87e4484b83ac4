// The commands that change data or table definitions, made for the model
// nodes of INSERT, UPDATE, DELETE and the data-definition statements.
#pragma once

#include <memory>

class TVlnCommand;
class TVlnLocalSession;
class TVlnSqlCommand;

// The command for the node's class, the node moved into it; nullptr (the
// node left with the caller) for any other node.
std::unique_ptr<TVlnCommand> VlnMakeChangeCommand(TVlnLocalSession* session, std::unique_ptr<TVlnSqlCommand>& model);
