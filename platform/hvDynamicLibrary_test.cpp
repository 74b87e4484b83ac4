/*
 * Checks which paths a Windows library name is turned into, in the order they are tried, and that
 * missing libraries, empty names and null handles give quiet failures.
 */
#include "platform/hvDynamicLibrary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// "C:\apps\" has no leading slash on this platform, so it counts as relative and gets "./". In the
// last case the literals are split before "e" because that letter would be read as another digit
// of the hex escape.
TEST(hvDynamicLibrary, WindowsNamesMapToSharedObjectsInTheDirectory) {
  struct Case {
    std::string directory, name;
    std::vector<std::string> files;
  } cases[] = {
      {"/opt/drivers/", "VlnLDr60.DEU", {"/opt/drivers/libVlnLDr60.DEU.so", "/opt/drivers/VlnLDr60.DEU.so"}},
      {"/opt/drivers", "user32.dll", {"/opt/drivers/libuser32.so", "/opt/drivers/user32.so"}},
      {"/opt/drivers", "Calc.DLL", {"/opt/drivers/libCalc.so", "/opt/drivers/Calc.so"}},
      {"C:\\apps\\", "x.dll", {"./C:/apps/libx.so", "./C:/apps/x.so"}},
      // A relative directory stays a path, never a name the linker would search.
      {"drivers", "y", {"./drivers/liby.so", "./drivers/y.so"}},
      {"../lib/", "y", {"../lib/liby.so", "../lib/y.so"}},
      {"/d/", "Gr\xF6\xDF" "e", {"/d/libGr\xC3\xB6\xC3\x9F" "e.so", "/d/Gr\xC3\xB6\xC3\x9F" "e.so"}},
  };
  for (const Case& c : cases) EXPECT_EQ(hvLibraryFileNames(c.directory, c.name), c.files) << c.name;
}

TEST(hvDynamicLibrary, AnEmptyDirectoryMeansTheProgramsFolder) {
  const std::string dir = hvProgramDirectory();
  ASSERT_FALSE(dir.empty());
  // The fallback "./" would fail here, so the executable's path must really have been read.
  EXPECT_EQ(dir.front(), '/');
  EXPECT_EQ(dir.back(), '/');
  EXPECT_EQ(hvLibraryFileNames("", "z.dll"), (std::vector<std::string>{dir + "libz.so", dir + "z.so"}));
}

TEST(hvDynamicLibrary, MissingLibrariesAndSymbols) {
  EXPECT_EQ(hvLoadLibrary("/nonexistent/", "nothing.dll"), nullptr);
  EXPECT_EQ(hvLoadLibrary("/nonexistent/", ""), nullptr);
  EXPECT_EQ(hvGetProcAddress(nullptr, "GetVersion"), nullptr);
  // Passes simply by returning.
  hvFreeLibrary(nullptr);
}

}  // namespace
