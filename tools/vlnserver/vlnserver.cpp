// The database server program: serves databases under its root folders to
// remote sessions.  Settings come from the environment (see
// server/VlnServerListener.h); root folders may also be given as arguments.
#include "tools/vlnserver/server/VlnServerListener.h"

int main(int argc, char** argv) {
  TVlnServerConfig config = TVlnServerConfig::FromEnvironment();
  for (int i = 1; i < argc; ++i) config.roots.emplace_back(argv[i]);
  return VlnRunServer(config);
}
