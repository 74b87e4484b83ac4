// What the frame does when the data model window reports that the links
// between the tables were confirmed: the session's links, which the link
// dialog handed to it, become the project's links and the project is
// marked changed, so that saving the project stores them.
#pragma once

class TQelProject;
class TQelProjectWindow;
class TVlnDatabase;

// False (the project unchanged) when the session's links cannot be read.
bool DataModelLinksChanged(TVlnDatabase& projectDb, TQelProject& project, TQelProjectWindow* projectWindow);
