// Runs a small Python script as an independent reader or writer of the
// formats the engine shares with other programs.  The Debian interpreter is
// preferred (the setup script installs the reader modules there); a test
// whose module is missing skips with a message instead of failing.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sys/wait.h>
#include <string>
#include <vector>

// The interpreter that can import every module named, or empty.
inline std::string PythonWithModules(const std::string& modules) {
  for (const char* candidate : {"/usr/bin/python3", "python3"}) {
    const std::string command =
        std::string(candidate) + " -W ignore -c 'import " + modules + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) == 0) return candidate;
  }
  return std::string();
}

// One argument for the shell, whatever quotes it holds.
inline std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Writes the script to a file beside the test's data and runs it with the
// arguments (each quoted); the exit code, standard output into output.
inline int RunPythonScript(const std::string& python, const std::string& scriptPath, const std::string& script,
                           const std::vector<std::string>& arguments, std::string& output) {
  std::ofstream(scriptPath) << script;
  std::string command = python + " -W ignore " + scriptPath;
  for (const std::string& a : arguments) command += " " + ShellQuoted(a);
  command += " 2>&1";
  output.clear();
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  std::array<char, 4096> chunk{};
  size_t n = 0;
  while ((n = fread(chunk.data(), 1, chunk.size(), pipe)) > 0) output.append(chunk.data(), n);
  const int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

#define SKIP_WITHOUT_PYTHON(python, modules)                                                    \
  const std::string python = PythonWithModules(modules);                                        \
  if (python.empty()) GTEST_SKIP() << "python3 with " << (modules)                              \
                                   << " is missing (scripts/setup installs it)"
