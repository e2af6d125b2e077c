#pragma once
// The fake HTTP server under the names older tests use; new tests include FakeHttpServer.h.

#include "testlib/FakeHttpServer.h"

namespace murvane::test {

using LoopbackHttpServer = FakeHttpServer;
using HttpRequest = RecordedRequest;
using HttpResponse = ScriptedReply;

} // namespace murvane::test
