/*
 * Runs curl as a child process for each request and splits what it printed into status, head and
 * body. HttpCall puts the body in a temporary file, builds the command line with CurlArguments,
 * slips the extra headers in before the URL and passes the output to ParseCurlOutput. Output that
 * is no HTTP reply leaves the status at 0, and only then is the failure text filled in. The calls
 * share no state.
 */
#include "HttpCall.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <stdexcept>

#include "DatabaseFixture.h"

namespace kalvento::e2e {

std::string HttpReply::Header(const std::string& name) const {
  std::string lower = headers;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  // The newline ties the match to the start of a line: "type" does not match inside
  // "content-type:". Lowering keeps the length, so a position in the copy holds in the original,
  // whose value keeps its case.
  const std::string key = "\n" + name + ":";
  const auto at = lower.find(key);
  if (at == std::string::npos) return {};
  const auto start = headers.find_first_not_of(' ', at + key.size());
  const auto end = headers.find_first_of("\r\n", start);
  return headers.substr(start, end - start);
}

std::vector<std::string> CurlArguments(std::uint16_t port, const std::string& method, const std::string& path,
                                       const std::string& bodyFile, const std::optional<std::string>& token) {
  std::vector<std::string> arguments{"/usr/bin/curl", "-s", "-S", "-i", "--max-time", "120", "-X", method,
                                     // A large body goes at once, without waiting for "100 Continue".
                                     "-H", "Expect:"};
  if (!bodyFile.empty()) {
    // Sends the bytes unchanged; plain --data would strip the line ends from a CSV file.
    arguments.push_back("--data-binary");
    arguments.push_back("@" + bodyFile);
    arguments.push_back("-H");
    arguments.push_back("Content-Type: text/csv");
  }
  if (token) {
    arguments.push_back("-H");
    arguments.push_back("Authorization: Bearer " + *token);
  }
  // The URL stays last: HttpCall takes it off the end to add its headers.
  arguments.push_back("http://127.0.0.1:" + std::to_string(port) + path);
  return arguments;
}

HttpReply ParseCurlOutput(const std::string& output) {
  HttpReply reply;
  const auto headEnd = output.find("\r\n\r\n");
  if (output.rfind("HTTP/", 0) != 0 || headEnd == std::string::npos) return reply;
  // Keeps the last header's own line end, where Header stops reading. For "HTTP/1.1 200 OK" the
  // number is read from just after the first space, giving 200.
  reply.headers = output.substr(0, headEnd + 2);
  reply.status = std::atoi(output.c_str() + output.find(' ') + 1);
  reply.body = output.substr(headEnd + 4);
  return reply;
}

HttpReply HttpCall(std::uint16_t port, const std::string& method, const std::string& path,
                   const std::optional<std::string>& body, const std::optional<std::string>& token,
                   const std::vector<std::string>& extraHeaders) {
  testing::TempFolder folder;
  std::string bodyFile;
  if (body) {
    bodyFile = folder / "body";
    // The unnamed stream closes at the end of the statement, so the file is complete before curl
    // opens it.
    std::ofstream(bodyFile, std::ios::binary) << *body;
  }
  std::vector<std::string> arguments = CurlArguments(port, method, path, bodyFile, token);
  const std::string url = arguments.back();
  arguments.pop_back();
  for (const std::string& header : extraHeaders) {
    arguments.push_back("-H");
    arguments.push_back(header);
  }
  arguments.push_back(url);
  // Longer than curl's own limit of 120 seconds, so curl gives up first and can say why.
  const ChildProcess::Result run = ChildProcess::Run(arguments, std::chrono::seconds(150), 64 * 1024 * 1024);
  HttpReply reply = ParseCurlOutput(run.output);
  if (reply.status == 0) reply.failure = run.failure + run.errors;
  return reply;
}

std::uint16_t FreeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose; getsockname then reads the choice back.
  address.sin_port = 0;
  socklen_t size = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    ::close(fd);
    throw std::runtime_error("no free port");
  }
  ::close(fd);
  return ntohs(address.sin_port);
}

}  // namespace kalvento::e2e
