// What a restructure of a table leaves beside it until its swap: the new
// table under its temporary name ("~$<name>.*", "~$<name>!*").
#pragma once

#include <string>

class ThvFileSystem;

// Deletes those files of the table at tablePath; one that cannot go now
// goes with the next restructure or open, which clear the same names.
void VlnDeleteBuildLeftovers(ThvFileSystem& fs, const std::string& tablePath);
