// The database server against local calls of the flat interface: round
// trips of a cheap request (the table's record count) over the Unix socket
// and over TCP loopback against the same call made locally; a scan of all
// rows remote against local; blob throughput both ways; the total rate of
// 1, 4, 16 and 64 client processes; the memory of a worker.
//
// Usage: server_vs_local [rows] [blob MB] [round trips] (defaults
// 1,000,000, 16 and 20,000).  The server program is the one built beside
// this benchmark.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/flat_support/BenchRows.h"
#include "engine/api/VlnApiDispatch.h"
#include "engine/api/VlnEngineApi.h"
#include "engine/relations/remote/VlnRemoteTransport.h"
#include "engine/relations/table/VlnTable.h"

namespace {

using BenchRows::Seconds;
using BenchRows::Wide;

// A session on the database at address; its relation on Rows.
int32_t OpenRows(const std::string& address, const std::string& path, int32_t& session) {
  session = VlnCreateSession(address.c_str());
  if (session <= 0) return session;
  if (VlnConnectDatabase(session, path.c_str(), nullptr, nullptr, 0, 0) != 0) return -1;
  // The temporary made by Wide lives until the call returns, which is long enough for its data().
  return VlnOpenTable(session, Wide("Rows").data(), nullptr, 15, 0, 0);
}

// Resident memory of a process from its status file, or 0 when the file cannot be read or has no
// such line.
int64_t KiloBytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  // Matches at the start of the line only. For "VmRSS:    1234 kB" atoll skips the 6 characters of
  // the label and the blanks, and stops at the unit with 1234.
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atoll(line.c_str() + 6);
  return 0;
}

// Direct children of the process's main thread, as the kernel lists them; empty when the list
// cannot be opened.
std::vector<pid_t> Children(pid_t pid) {
  std::ifstream list("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  std::vector<pid_t> found;
  pid_t child = 0;
  while (list >> child) found.push_back(child);
  return found;
}

// A client process: round trips of the record count; exits 0 when all came.
int Client(const std::string& folder, const std::string& path, int trips) {
  VlnStartEngineInterface();
  // Settings made in the parent do not survive exec, so the folder comes in on the command line
  // and is set again before the session opens.
  VlnRemoteSettings().serverFolder = folder;
  int32_t session = 0;
  const int32_t relation = OpenRows(path + "@localhost", path, session);
  if (relation <= 0) return 1;
  for (int i = 0; i < trips; ++i)
    if (VlnGetTableRecordCount(relation) < 0) return 2;
  VlnFreeSession(session);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Has to come before the other arguments are read: the benchmark starts itself again with
  // --client, folder, path and trips, and these must not be taken for row counts.
  if (argc == 5 && std::string(argv[1]) == "--client") return Client(argv[2], argv[3], std::atoi(argv[4]));
  const int32_t rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
  const int32_t blobMB = argc > 2 ? std::atoi(argv[2]) : 16;
  const int trips = argc > 3 ? std::atoi(argv[3]) : 20000;
  char pattern[] = "/tmp/vln_server_bench_XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return 1;
  const std::string root = pattern;
  // The socket folder and the database both lie under root, the one folder the server is given in
  // VLN_SERVER_ROOTS.
  const std::string folder = root + "/sock";
  const std::string path = root + "/db";

  // The server first, before this process starts any engine thread.
  int out[2];
  // Carries the server's standard output back, so that its first line can tell the port.
  if (::pipe(out) != 0) return 1;
  // A fork copies just the calling thread, so locks held by engine threads would stay locked in
  // the child.
  const pid_t server = ::fork();
  if (server == 0) {
    ::dup2(out[1], 1);
    ::setenv("VLN_SERVER_ROOTS", root.c_str(), 1);
    ::setenv("VLN_SERVER_FOLDER", folder.c_str(), 1);
    ::setenv("VLN_SERVER_TCP", "1", 1);
    ::setenv("VLN_SERVER_PORT", "0", 1);
    ::setenv("VLN_SERVER_MAX_CLIENTS", "100", 1);
    ::execl(VLN_SERVER_BINARY, VLN_SERVER_BINARY, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  // Blocks until the server has written its first line, which holds the clients back until then.
  // With the parent's write end closed, a server that dies early ends the loop instead of leaving
  // it waiting.
  std::string line;
  char c = 0;
  while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
  // The server was given port 0, so the number is taken from behind the last colon: a line ending
  // in ":45123" gives "45123". Without a colon rfind + 1 wraps to 0 and the whole line is kept.
  const std::string port = line.substr(line.rfind(':') + 1);
  std::printf("server: %s\n", line.c_str());

  VlnStartEngineInterface();
  VlnRemoteSettings().serverFolder = folder;
  VlnRemoteSettings().tcpEnabled = true;
  const int32_t local = VlnCreateSession(path.c_str());
  VlnCreateDatabase(local, 0, path.c_str(), 0, 1, nullptr);
  if (VlnConnectDatabase(local, path.c_str(), nullptr, nullptr, 0, 0) != 0) return 2;
  if (!BenchRows::CreateTable(local, true)) return 3;
  const int32_t relation = VlnOpenTable(local, Wide("Rows").data(), nullptr, 15, 0, 0);
  if (relation <= 0) return 3;
  // The rows go in through the local session before the remote sessions open, so filling is not
  // part of any timing.
  BenchRows::Fill(local, relation, rows);

  int32_t unixSession = 0, tcpSession = 0;
  const int32_t unixRelation = OpenRows(path + "@localhost", path, unixSession);
  const int32_t tcpRelation = OpenRows(path + "@127.0.0.1:" + port, path, tcpSession);
  if (unixRelation <= 0 || tcpRelation <= 0) {
    std::printf("cannot reach the server (%d, %d)\n", unixRelation, tcpRelation);
    return 4;
  }

  // Round trips.
  auto rate = [&](int32_t rel) {
    // Calls per second; the output turns it into time per call, so 50,000 calls/s shows as 1e6 /
    // 50,000 = 20 us.
    return trips / Seconds([&] {
             for (int i = 0; i < trips; ++i) VlnGetTableRecordCount(rel);
           });
  };
  const double localRate = rate(relation), unixRate = rate(unixRelation), tcpRate = rate(tcpRelation);
  std::printf("record count calls/s: local %.0f, unix socket %.0f (%.1f us a round trip), tcp %.0f (%.1f us)\n",
              localRate, unixRate, 1e6 / unixRate, tcpRate, 1e6 / tcpRate);

  // A scan of every row.
  auto scan = [&](int32_t rel, int64_t& sum) {
    const int32_t cursor = VlnOpenCursor(rel, "scan");
    const int32_t size = VlnGetRecordSize(cursor);
    // At least one byte, so that buffer[0] below exists even when the size comes back as 0 or
    // negative.
    std::vector<uint8_t> buffer(static_cast<size_t>(std::max(size, 1)));
    const double time = Seconds([&] {
      // A negative status ends the walk, be it the end of the rows or an error.
      for (int32_t s = VlnFirstRecord(cursor); s >= 0; s = VlnMoveBy(cursor, 1)) {
        VlnGetRecord(cursor, buffer.data(), size);
        // One byte of each record goes into the sum, which lets the local and remote scans be
        // compared: byte 21, or byte 0 when the record is too short to have one.
        sum += buffer[size > 21 ? 21 : 0];
      }
    });
    VlnCloseCursor(cursor);
    return time;
  };
  int64_t localSum = 0, remoteSum = 0;
  const double localScan = scan(relation, localSum), remoteScan = scan(unixRelation, remoteSum);
  std::printf("scan of %d rows: local %.3f s, remote %.3f s (x%.1f)%s\n", rows, localScan, remoteScan,
              remoteScan / localScan, localSum == remoteSum ? "" : " SUMS DIFFER");

  // Blob throughput: one value written and read back.
  auto blob = [&](int32_t rel, double& write, double& read) {
    // Each call appends a record to Rows, so the table grows by one for the local and one for the
    // remote run.
    const int32_t cursor = VlnOpenCursor(rel, "blob");
    // Shifting by 20 turns MB into bytes: 16 gives 16,777,216. The length is passed on as int32_t,
    // so blobMB has to stay below 2048.
    std::vector<uint8_t> value(static_cast<size_t>(blobMB) << 20);
    for (size_t i = 0; i < value.size(); ++i) value[i] = static_cast<uint8_t>(i * 7);
    // The time covers appending and posting the record too, not just the transfer of the value.
    write = Seconds([&] {
      VlnAppendRecord(cursor);
      VlnWriteBlob(cursor, 3, value.data(), static_cast<int32_t>(value.size()));
      VlnPostInsert(cursor);
    });
    // Moves to the last record for reading back, outside both timings.
    VlnLastRecord(cursor);
    read = Seconds([&] {
      int16_t tag = 0;
      const int32_t n = VlnOpenBlob(cursor, 3, 0, &tag);
      // A negative length from a failed open becomes 0, so no negative count is passed on.
      VlnReadBlobData(cursor, value.data(), std::max(n, 0));
    });
    VlnCloseCursor(cursor);
  };
  double localWrite = 0, localRead = 0, remoteWrite = 0, remoteRead = 0;
  blob(relation, localWrite, localRead);
  blob(unixRelation, remoteWrite, remoteRead);
  std::printf("blob of %d MB: write local %.0f MB/s, remote %.0f MB/s; read local %.0f MB/s, remote %.0f MB/s\n",
              blobMB, blobMB / localWrite, blobMB / remoteWrite, blobMB / localRead, blobMB / remoteRead);

  // Taken while both remote sessions are still open and after the scan and blob runs, so the
  // figures include what those left in memory.
  for (pid_t worker : Children(server)) std::printf("worker %d: %lld KB resident\n", worker,
                                                    static_cast<long long>(KiloBytes(worker)));

  // Many clients, each a process of its own started afresh.
  for (int clients : {1, 4, 16, 64}) {
    // Shares the trips out, rounding down but giving at least 1: 20,000 over 64 clients is 312
    // each. The rate below therefore counts 64 * 312 = 19,968 calls and not 20,000.
    const int each = std::max(1, trips / clients);
    std::vector<pid_t> pids;
    const double time = Seconds([&] {
      for (int i = 0; i < clients; ++i) {
        // This process has started the engine by now, so the child goes straight to exec and
        // begins with a fresh one.
        const pid_t pid = ::fork();
        if (pid == 0) {
          ::execl("/proc/self/exe", argv[0], "--client", folder.c_str(), path.c_str(),
                  std::to_string(each).c_str(), static_cast<char*>(nullptr));
          ::_exit(127);
        }
        pids.push_back(pid);
      }
      // The time ends when the last client has exited, so the slowest one sets it.
      for (pid_t pid : pids) ::waitpid(pid, nullptr, 0);
    });
    std::printf("%2d clients: %.0f record count calls/s in all (process starts included)\n", clients,
                clients * each / time);
  }

  // The sessions close while the server still runs, and the folder is deleted after it has ended,
  // since its socket folder and the database lie inside.
  VlnFreeSession(unixSession);
  VlnFreeSession(tcpSession);
  VlnFreeSession(local);
  ::kill(server, SIGTERM);
  ::waitpid(server, nullptr, 0);
  std::filesystem::remove_all(root);
  return 0;
}
