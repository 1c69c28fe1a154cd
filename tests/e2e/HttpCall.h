// HttpCall: requests to the link's HTTP interface from a real HTTP client
// (curl in a process of its own), for end-to-end tests.
//
//   const HttpReply reply = HttpCall(port, "PUT", "/requests/ABC_1.csv", body, "token");
//   EXPECT_EQ(reply.status, 200);
//
// status 0: no connection (nothing listens, or the connection broke).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"

namespace kalvento::e2e {

struct HttpReply {
  int status = 0;
  std::string headers;  // the head as sent
  std::string body;
  std::string failure;  // curl's message when status is 0
  // The value of the header `name` (any letter case), empty when absent.
  std::string Header(const std::string& name) const;
};

// `token`: sent as "Authorization: Bearer TOKEN" when given. `extraHeaders`
// as curl -H arguments.
HttpReply HttpCall(std::uint16_t port, const std::string& method, const std::string& path,
                   const std::optional<std::string>& body = std::nullopt,
                   const std::optional<std::string>& token = std::nullopt,
                   const std::vector<std::string>& extraHeaders = {});

// The curl command line HttpCall runs (for a request started in the
// background); the body goes from `bodyFile`.
std::vector<std::string> CurlArguments(std::uint16_t port, const std::string& method, const std::string& path,
                                       const std::string& bodyFile, const std::optional<std::string>& token);
// Parses what `curl -i` wrote.
HttpReply ParseCurlOutput(const std::string& output);

// A TCP port of the loopback that nothing listens on now.
std::uint16_t FreeLoopbackPort();

}  // namespace kalvento::e2e
